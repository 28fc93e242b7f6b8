// Cards to PNG data URLs inside the page: each card element is drawn by the rasteriser at the
// format's exact size after its images have settled, twice (the first pass fills the
// rasteriser's image cache; the second is the one kept).
import { toPng } from 'html-to-image';
import type { CardFormat } from './wrapped';

export const EXPORT_BACKGROUND = '#111126';

/** An image that neither loads nor fails in this time counts as settled: the card goes without it. */
export const IMAGE_WAIT_MS = 5000;

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function settled(img: HTMLImageElement): Promise<void> {
  if (img.complete) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, IMAGE_WAIT_MS);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    img.addEventListener('load', done, { once: true });
    img.addEventListener('error', done, { once: true });
  });
}

/** Waits until every image of the element has loaded or failed, in at most three rounds. */
export async function waitForImages(element: HTMLElement): Promise<void> {
  for (let round = 0; round < 3; round++) {
    const images = Array.from(element.querySelectorAll('img'));
    if (images.every((img) => img.complete)) return;
    await Promise.all(images.map(settled));
    await frame();
    await frame();
  }
}

function base64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// The image as a data URL: its bytes through fetch, or drawn on a canvas where the bytes cannot be
// read (this web view's FileReader refuses the bodies of the program's own schemes).
async function imageDataUrl(img: HTMLImageElement): Promise<string | null> {
  try {
    const res = await fetch(img.src);
    if (res.ok) {
      const bytes = new Uint8Array(await res.arrayBuffer());
      return `data:${res.headers.get('Content-Type') || 'image/png'};base64,${base64(bytes)}`;
    }
  } catch {
    // try the canvas
  }
  try {
    const copy = new Image();
    copy.crossOrigin = 'anonymous';
    copy.src = img.src;
    await copy.decode();
    const canvas = document.createElement('canvas');
    canvas.width = copy.naturalWidth;
    canvas.height = copy.naturalHeight;
    canvas.getContext('2d')?.drawImage(copy, 0, 0);
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}

/** Puts every image of the element in as a data URL, so the rasteriser need not fetch it. */
export async function inlineImages(element: HTMLElement): Promise<void> {
  const images = Array.from(element.querySelectorAll('img')).filter((img) => img.src && !img.src.startsWith('data:'));
  await Promise.all(
    images.map(async (img) => {
      const url = await imageDataUrl(img);
      if (!url) return;
      img.src = url;
      await img.decode().catch(() => undefined);
    }),
  );
}

export async function renderCardPng(element: HTMLElement, format: CardFormat): Promise<string> {
  await waitForImages(element);
  await inlineImages(element);
  const options = {
    width: format.width,
    height: format.height,
    pixelRatio: 1,
    cacheBust: false,
    skipFonts: true,
    backgroundColor: EXPORT_BACKGROUND,
    // An image that fails leaves its place empty instead of failing the card.
    onImageErrorHandler: () => undefined,
  };
  await toPng(element, options);
  return toPng(element, options);
}
