import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';
import { forgetCachedGames } from '../pages/data';
import { forgetUpdateStore } from '../update/store';

afterEach(() => {
  cleanup();
  forgetCachedGames();
  forgetUpdateStore();
  delete window.webkit;
  localStorage.clear();
  sessionStorage.clear();
});
