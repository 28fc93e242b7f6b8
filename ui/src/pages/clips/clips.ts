// The clip records the program sends and the small rules the clips views share.
export interface HotkeyInfo {
  mods: number;
  vk: number;
  label: string;
  isDefault?: boolean;
}

export interface ClipsState {
  enabled: boolean;
  status: 'off' | 'waiting' | 'recording' | 'saving' | 'error' | string;
  message: string | null;
  seconds: number;
  fps: number;
  quality: string;
  audio: boolean;
  hotkey: HotkeyInfo;
  hotkeyError: string | null;
  folder: string;
  encoder: string | null;
  game: string | null;
  ffmpeg: boolean;
  secondsChoices: number[];
  toasts: boolean;
  noOverlap: boolean;
}

export interface ClipRecord {
  id: number;
  filePath: string;
  thumbPath: string | null;
  gameName: string | null;
  titleId: number | null;
  platform: string | null;
  sessionId: number | null;
  createdAt: number;
  durationSeconds: number;
  sizeBytes: number;
  width: number | null;
  height: number | null;
}

export const DEFAULT_HOTKEY = { mods: 1, vk: 119 };
export const MODIFIER_KEYS = ['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS'];
export const NO_GAME_GROUP = 'Ohne Spiel';

const inside = (filePath: string, folder: string) => filePath.startsWith(folder.endsWith('/') ? folder : `${folder}/`);
const folderOf = (filePath: string) => filePath.slice(0, filePath.lastIndexOf('/')) || '/';
const withoutSlash = (folder: string) => (folder.length > 1 && folder.endsWith('/') ? folder.slice(0, -1) : folder);

/**
 * Why the player cannot read this clip in the window, or null when it can: its folder is one the
 * web view's sandbox refused ("refused", in every run), or it was made after the folders the
 * player reads were fixed ("restart").
 */
export function playerBlock(
  filePath: string,
  readable: readonly string[] | undefined = window.__ORRELIN_MEDIA_FOLDERS__,
  refused: readonly string[] | undefined = window.__ORRELIN_REFUSED_FOLDERS__,
): 'refused' | 'restart' | null {
  if (!readable || readable.some((folder) => inside(filePath, folder))) return null;
  const folder = folderOf(filePath);
  return refused?.some((f) => withoutSlash(f) === folder) ? 'refused' : 'restart';
}

export const PLAYS_AFTER_RESTART =
  'Dieser Clip lässt sich erst nach dem nächsten Start von Quellarc abspielen, weil sein Ordner nach dem Start angelegt wurde.';

export const FOLDER_NOT_PLAYABLE =
  'Clips aus diesem Ordner lassen sich im Fenster nicht abspielen: Die geschützte Wiedergabe darf ihn nicht lesen (etwa den persönlichen Ordner). Mit „Im Ordner zeigen“ siehst du den Clip im Dateimanager; wähle für neue Clips einen Unterordner.';

/** 15 s, 1 min, 1:30 min. */
export function clipLengthLabel(seconds: number): string {
  if (seconds < 60) return `${seconds} s`;
  if (seconds % 60 === 0) return `${seconds / 60} min`;
  return `${Math.floor(seconds / 60)}:30 min`;
}

/** "1440p", "1080p", "720p"; nothing without a height. */
export function resolutionBadge(height: number | null): string | null {
  if (height == null) return null;
  if (height >= 1440) return '1440p';
  if (height >= 1080) return '1080p';
  return `${height}p`;
}

/** The last part of a path, after the last "/" or "\". */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export interface GameGroup {
  name: string;
  count: number;
}

/** Groups by game name (most clips first, ties in order of first appearance). */
export function gameGroups(clips: ClipRecord[]): GameGroup[] {
  const groups: GameGroup[] = [];
  for (const c of clips) {
    const name = c.gameName ?? NO_GAME_GROUP;
    const g = groups.find((x) => x.name === name);
    if (g) g.count++;
    else groups.push({ name, count: 1 });
  }
  return groups.map((g, i) => ({ g, i })).sort((a, b) => b.g.count - a.g.count || a.i - b.i).map((x) => x.g);
}

export function inGroup(clip: ClipRecord, filter: string): boolean {
  return filter === 'all' || (clip.gameName ?? NO_GAME_GROUP) === filter;
}

/** The modifier bits of a key press: Ctrl 2, Alt 1, Shift 4. */
export function modsOf(e: { ctrlKey: boolean; altKey: boolean; shiftKey: boolean }): number {
  return (e.ctrlKey ? 2 : 0) + (e.altKey ? 1 : 0) + (e.shiftKey ? 4 : 0);
}

/** The last two parts of a folder path joined by "/". */
export function shortFolder(folder: string): string {
  return folder.split(/[\\/]/).filter(Boolean).slice(-2).join('/');
}
