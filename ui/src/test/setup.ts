import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';
import { forgetCachedGames } from '../pages/data';

afterEach(() => {
  cleanup();
  forgetCachedGames();
  delete window.webkit;
  localStorage.clear();
  sessionStorage.clear();
});
