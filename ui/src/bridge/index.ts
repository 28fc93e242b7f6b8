export * from './core';
export * from './api';
export * from './types';
