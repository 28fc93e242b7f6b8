// The settings page's sections and the texts its rows and notices are made of.
import { ScanSearch, Settings2, Puzzle, Crosshair, ShieldCheck, Info, type LucideProps } from 'lucide-react';
import type { ComponentType } from 'react';
import { readStoredChoice } from '../../components/hooks';
import { formatCount } from '../../components/format';
import type { SettingsSectionId } from '../../shell/pages';
import type { RescanReport } from './types';

export interface SectionEntry {
  id: SettingsSectionId;
  label: string;
  hint: string;
  icon: ComponentType<LucideProps>;
}

export const SETTINGS_SECTIONS: SectionEntry[] = [
  { id: 'general', label: 'Allgemein', hint: 'Start und Hintergrundbetrieb', icon: Settings2 },
  { id: 'tracking', label: 'Tracking', hint: 'Spielerkennung, AFK, Apps', icon: ScanSearch },
  { id: 'integrations', label: 'Integrationen', hint: 'Steam, Epic, PlayStation, Discord', icon: Puzzle },
  { id: 'tools', label: 'Gaming Tools', hint: 'Clips, Crosshair, Hotkeys', icon: Crosshair },
  { id: 'data', label: 'Daten & Datenschutz', hint: 'Speicher, Export, Löschen', icon: ShieldCheck },
  { id: 'about', label: 'Über Quellarc', hint: 'Version, Updates, Community', icon: Info },
];

export const SECTION_KEY = 'orrelin.settings.section';
const SECTION_IDS = SETTINGS_SECTIONS.map((s) => s.id);

/** The section named by the page state, else the stored one, else "general". */
export function initialSection(requested: SettingsSectionId | undefined): SettingsSectionId {
  if (requested && SECTION_IDS.includes(requested)) return requested;
  return readStoredChoice<SettingsSectionId>(SECTION_KEY, SECTION_IDS, 'general');
}

export interface Notice {
  tone: 'info' | 'error';
  text: string;
}

export const AFK_CHOICES = [
  { value: '0', label: 'Aus' },
  { value: '10', label: '10 Min.' },
  { value: '15', label: '15 Min.' },
  { value: '30', label: '30 Min.' },
  { value: '60', label: '60 Min.' },
] as const;

export function appsRowText(overview: { enabled: boolean; apps: unknown[] } | undefined): string {
  if (!overview?.enabled) {
    return 'Erfasst auf Wunsch auch die Zeit in Programmen wie Discord oder dem Browser. Getrennt von Spielzeit, Statistiken und Wrapped.';
  }
  const count = overview.apps.length;
  return `Aktiv. Zeit in Programmen neben dem Gaming wird getrennt von der Spielzeit erfasst${
    count > 0 ? `, ${formatCount(count, 'App', 'Apps')} eingerichtet` : ''
  }.`;
}

export function rescanNotice(report: RescanReport): string {
  return `${formatCount(report.gameCount, 'Spiel', 'Spiele')} in ${formatCount(report.libraryCount, 'Bibliothek', 'Bibliotheken')} gefunden.`;
}

export function refreshNotice(renamed: number): string {
  const base = 'Cover und Spieldaten werden im Hintergrund aktualisiert.';
  return renamed > 0 ? `${base} ${formatCount(renamed, 'Session', 'Sessions')} mit aktuellen Namen.` : base;
}

// The reset removes every finished game session and every finished application session, so
// both are named; the running ones stay.
export const RESET_ROW_TEXT =
  'Löscht alle abgeschlossenen Sessions und die erfassten Zeiten deiner Apps endgültig. Bibliothek, Importe von PlayStation, Cover und Einstellungen bleiben.';

export function resetAffectedText(): string {
  return 'Betroffen: alle abgeschlossenen Sessions von Steam, Epic Games und PlayStation und die erfassten Zeiten deiner Apps. Das kann nicht rückgängig gemacht werden.';
}

export function resetKeptText(gameRunning: boolean): string {
  return `Nicht betroffen: ${gameRunning ? 'die gerade laufende Session, ' : ''}deine Bibliothek, deine Liste der Apps, Sonys importierte Gesamtspielzeiten, Cover und Einstellungen. Tipp: Exportiere die Daten vorher.`;
}

export const resetNotice = (removed: number) => `${formatCount(removed, 'Session', 'Sessions')} gelöscht.`;

export const exportNotice = (path: string) => `Exportiert nach ${path}`;

export const NOT_YET_AVAILABLE = 'In dieser Version von Quellarc noch nicht verfügbar.';
