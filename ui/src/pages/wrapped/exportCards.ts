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

export async function renderCardPng(element: HTMLElement, format: CardFormat): Promise<string> {
  await waitForImages(element);
  const options = {
    width: format.width,
    height: format.height,
    pixelRatio: 1,
    cacheBust: false,
    skipFonts: true,
    backgroundColor: EXPORT_BACKGROUND,
  };
  await toPng(element, options);
  return toPng(element, options);
}
