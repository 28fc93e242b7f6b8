import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// React, the icons and the bridge go into one shared chunk ("global") that the
// overlay document will load too; each document gets its own entry chunk.
function chunkFor(id: string): string | undefined {
  if (/[\\/]node_modules[\\/](react|react-dom|scheduler|lucide-react)[\\/]/.test(id)) return 'global';
  if (/[\\/]src[\\/](bridge|global|crosshair)[\\/]/.test(id)) return 'global';
  return undefined;
}

export default defineConfig({
  base: '/',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: fileURLToPath(new URL('./index.html', import.meta.url)),
        overlay: fileURLToPath(new URL('./overlay.html', import.meta.url)),
      },
      output: { manualChunks: chunkFor },
      onwarn(warning, warn) {
        // lucide-react marks its modules "use client"; irrelevant without server rendering.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // A hang guard only; a shared build machine can be slow.
    testTimeout: 30_000,
  },
});
