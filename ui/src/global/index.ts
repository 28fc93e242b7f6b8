// The shared module of every document: styles, the bridge and the switch.
import './global.css';

export * from '../bridge';
export { Toggle, type ToggleProps } from './Toggle';
