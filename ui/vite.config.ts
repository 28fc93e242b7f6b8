import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import license, { type Dependency } from 'rollup-plugin-license';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The licence notices of every npm package whose code ends up in dist/, written beside it (the
// installer carries them; the pages do not): one file per package in notices/licenses/, and the
// packages as the bundle's module paths name them in notices/bundled-packages.json, which the
// tests hold the notices against.
const here = path.dirname(fileURLToPath(import.meta.url));
const noticesDir = path.join(here, 'dist-notices');

function writeLicenseNotices(dependencies: Dependency[]): void {
  const byName = new Map<string, Dependency[]>();
  for (const d of dependencies) {
    if (!d.name) throw new Error('a bundled package without a name');
    byName.set(d.name, [...(byName.get(d.name) ?? []), d]);
  }
  const dir = path.join(noticesDir, 'licenses');
  fs.rmSync(dir, { recursive: true, force: true });
  for (const [name, versions] of byName) {
    const text = versions.map((d) => {
      if (!d.licenseText) throw new Error(`${name} ${d.version}: the package has no licence file`);
      const repository = typeof d.repository === 'string' ? d.repository : d.repository?.url;
      return [`${name} ${d.version ?? ''}`.trim(), `License: ${d.license ?? 'unknown'}`,
        ...(repository ? [`Repository: ${repository}`] : []), '', d.licenseText.trim(),
        ...(d.noticeText ? ['', d.noticeText.trim()] : [])].join('\n');
    }).join('\n\n' + '-'.repeat(72) + '\n\n');
    const file = path.join(dir, `${name}.txt`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text + '\n');
  }
}

// The package of every module with code in the output, by its path below node_modules.
function recordBundledPackages(): Plugin {
  return {
    name: 'record-bundled-packages',
    apply: 'build',
    generateBundle(_options, bundle) {
      const names = new Set<string>();
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk') continue;
        for (const [id, module] of Object.entries(chunk.modules)) {
          const at = id.lastIndexOf('/node_modules/');
          if (at < 0 || module.renderedLength === 0) continue;
          const parts = id.slice(at + '/node_modules/'.length).split('/');
          names.add(parts[0].startsWith('@') ? `${parts[0]}/${parts[1]}` : parts[0]);
        }
      }
      fs.mkdirSync(noticesDir, { recursive: true });
      fs.writeFileSync(path.join(noticesDir, 'bundled-packages.json'), JSON.stringify([...names].sort(), null, 2) + '\n');
    },
  };
}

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
  plugins: [recordBundledPackages()],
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
      plugins: [license({
        cwd: here,
        sourcemap: false,
        thirdParty: { includePrivate: true, multipleVersions: true, output: writeLicenseNotices },
      })],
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
