export * from './format';
export * from './hooks';
export * from './ui';
export * from './marks';
export * from './CoverImage';
export * from './PageErrorBoundary';
export { Toggle } from '../global';
export * from './Select';
export { TooltipLayer } from './TooltipLayer';
