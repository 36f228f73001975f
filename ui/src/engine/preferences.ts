// The operator's preferences: one record under "jl:features", read afresh on every call (so a
// change is seen by the next read anywhere), written whole, with subscribers notified after each
// write. Also the rules derived from it: the tab order repair, the settings panel's number
// steppers and the accent colour ladder sent to the guest page.

import {
  DEFAULT_ACCENT_COLOR,
  DEFAULT_AUTO_DJ_COLOR,
  DEFAULT_PREFERENCES,
  TAB_IDS,
  type Preferences,
  type TabId,
} from './types';
import {
  STORAGE_KEYS,
  cachedReader,
  isRecord,
  parseJsonText,
  readText,
  writeJson,
  type KeyValueStorage,
} from './storage';

type Listener = () => void;

export class PreferencesStore {
  private readonly listeners = new Set<Listener>();
  /** The same object as long as the stored text is unchanged (for `useSyncExternalStore`). */
  readonly snapshot: () => Preferences;

  constructor(private readonly storage: KeyValueStorage) {
    this.snapshot = cachedReader(storage, STORAGE_KEYS.features, parsePreferences);
  }

  /** A fresh record: defaults, overlaid with the stored keys, with a repaired tab order. */
  read(): Preferences {
    return parsePreferences(readText(this.storage, STORAGE_KEYS.features));
  }

  /** Stores the whole record, then notifies every subscriber, even when the write failed. False when it failed. */
  write(prefs: Preferences): boolean {
    const saved = writeJson(this.storage, STORAGE_KEYS.features, prefs);
    for (const listener of [...this.listeners]) listener();
    return saved;
  }

  /** Reads, changes one key and writes the whole record. False when the record could not be stored. */
  update<K extends keyof Preferences>(key: K, value: Preferences[K]): boolean {
    return this.write({ ...this.read(), [key]: value });
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/** A stored value fit for a known key: of the default's type, and a finite number for numbers. */
function fitsDefault(key: string, value: unknown): boolean {
  const fallback: unknown = DEFAULT_PREFERENCES[key];
  if (fallback === undefined) return true;
  if (typeof value !== typeof fallback) return false;
  return typeof value !== 'number' || Number.isFinite(value);
}

export function parsePreferences(text: string | null): Preferences {
  // Unreadable text gives the defaults alone, until the next write replaces it; a key whose
  // stored value has the wrong type falls back to its default alone.
  const value = parseJsonText(text);
  const stored: Record<string, unknown> = isRecord(value) ? value : {};
  const valid = Object.fromEntries(Object.entries(stored).filter(([key, item]) => fitsDefault(key, item)));
  return { ...DEFAULT_PREFERENCES, ...valid, tabOrder: normaliseTabOrder(stored.tabOrder) };
}

/**
 * Keeps the known tab ids in their stored order and puts every missing one right after the
 * furthest-placed of the ids that precede it in the default order.
 */
export function normaliseTabOrder(stored: unknown): TabId[] {
  const known = new Set<string>(TAB_IDS);
  const order: TabId[] = [];
  if (Array.isArray(stored)) {
    for (const id of stored) {
      if (typeof id === 'string' && known.has(id) && !order.includes(id as TabId)) order.push(id as TabId);
    }
  }
  TAB_IDS.forEach((id, defaultIndex) => {
    if (order.includes(id)) return;
    const predecessors = TAB_IDS.slice(0, defaultIndex);
    const position = 1 + Math.max(-1, ...predecessors.map((p) => order.indexOf(p)));
    order.splice(position, 0, id);
  });
  return order;
}

// ---- number steppers of the settings panel ----

/** `crossfadeSec` as the player uses it: a missing or zero value counts as 3, clamped to 1 … 10. */
export function effectiveCrossfadeSec(value: unknown): number {
  const seconds = typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : 3;
  return clamp(Math.round(seconds), 1, 10);
}

export function stepCrossfadeSec(value: unknown, delta: number): number {
  return clamp(effectiveCrossfadeSec(value) + delta, 1, 10);
}

/** Credits per pulse and songs per credit: steps of 1, never below 1. */
export function stepAtLeastOne(value: unknown, delta: number): number {
  const current = typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : 1;
  return Math.max(1, current + delta);
}

export type IdleUnit = 1 | 60 | 3600;

/** The unit the idle-time editor starts in for a stored value. */
export function idleUnitFor(seconds: number): IdleUnit {
  if (seconds < 60) return 1;
  if (seconds < 3600) return 60;
  return 3600;
}

export function stepIdleSec(seconds: number, unit: IdleUnit, delta: number): number {
  return clamp((Math.round(seconds / unit) + delta) * unit, 5, 86400);
}

/** The coin pulse key as entered: trimmed, at most 8 characters, "F12" when empty. */
export function normalisePulseKey(text: string): string {
  const key = text.trim().slice(0, 8).trim();
  return key === '' ? 'F12' : key;
}

export const ORIGINAL_COLOURS = {
  accentColor: DEFAULT_ACCENT_COLOR,
  autoDjColor: DEFAULT_AUTO_DJ_COLOR,
  djMatchesAccent: false,
} as const;

/** The colours offered besides the free picker. */
export const COLOUR_PALETTE = [
  { name: 'Teal', value: '#2dd4bf' },
  { name: 'Sky', value: '#38bdf8' },
  { name: 'Blue', value: '#60a5fa' },
  { name: 'Violet', value: '#a78bfa' },
  { name: 'Magenta', value: '#e879f9' },
  { name: 'Rose', value: '#fb7185' },
  { name: 'Orange', value: '#fb923c' },
  { name: 'Lime', value: '#a3e635' },
] as const;

// ---- colour ladder ----

export type Rgb = readonly [number, number, number];

const FALLBACK_RGB: Rgb = [45, 212, 191];
const WHITE: Rgb = [255, 255, 255];
const BLACK: Rgb = [0, 0, 0];

/** "#abc" or "#aabbcc" (any case); anything else gives the default teal. */
function parseColour(text: unknown): Rgb {
  if (typeof text !== 'string') return FALLBACK_RGB;
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(text);
  const long = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  const parts = short ? short.slice(1).map((digit) => digit + digit) : long?.slice(1);
  if (!parts) return FALLBACK_RGB;
  return [parseInt(parts[0], 16), parseInt(parts[1], 16), parseInt(parts[2], 16)];
}

function mixColour(colour: Rgb, target: Rgb, fraction: number): Rgb {
  const channel = (i: 0 | 1 | 2) => Math.round(colour[i] + (target[i] - colour[i]) * fraction);
  return [channel(0), channel(1), channel(2)];
}

function hexColour(colour: Rgb): string {
  return '#' + colour.map((channel) => channel.toString(16).padStart(2, '0')).join('');
}

function rgba(colour: Rgb, alpha: number): string {
  return `rgba(${colour[0]}, ${colour[1]}, ${colour[2]}, ${alpha})`;
}

export interface ColourLadder {
  300: string;
  400: string;
  500: string;
  600: string;
  700: string;
  900: string;
}

/** Shades of the accent colour; step 400 is the accent as given. */
export function colourLadder(accent: string): ColourLadder {
  const a = parseColour(accent);
  return {
    300: hexColour(mixColour(a, WHITE, 0.35)),
    400: accent,
    500: hexColour(mixColour(a, BLACK, 0.2)),
    600: hexColour(mixColour(a, BLACK, 0.38)),
    700: hexColour(mixColour(a, BLACK, 0.52)),
    900: hexColour(mixColour(a, BLACK, 0.78)),
  };
}

/** A colour as an rgba() text with the given opacity. */
export function rgbaText(colour: string, alpha: number): string {
  return rgba(parseColour(colour), alpha);
}

/** A colour mixed toward black by a fraction, as #rrggbb. */
export function darkenColour(colour: string, fraction: number): string {
  return hexColour(mixColour(parseColour(colour), BLACK, fraction));
}

/** The glow shadow of the accent: a thin ring and a soft shadow below. */
export function glowText(accent: string): string {
  const ladder = colourLadder(accent);
  return (
    `0 0 0 1px ${rgba(parseColour(accent), 0.4)}, ` +
    `0 8px 30px -8px ${rgba(parseColour(ladder[500]), 0.5)}`
  );
}

/** The Auto DJ colour: the accent when it is set to follow it. */
export function autoDjColour(prefs: Pick<Preferences, 'accentColor' | 'autoDjColor' | 'djMatchesAccent'>): string {
  return prefs.djMatchesAccent === true ? prefs.accentColor : prefs.autoDjColor;
}

/** The CSS custom property declarations sent to the guest page. */
export function themeDeclarations(
  prefs: Pick<Preferences, 'accentColor' | 'autoDjColor' | 'djMatchesAccent'>,
): string {
  const ladder = colourLadder(prefs.accentColor);
  const glow = glowText(prefs.accentColor);
  return (
    `--jade-300:${ladder[300]};` +
    `--jade-400:${ladder[400]};` +
    `--jade-500:${ladder[500]};` +
    `--jade-600:${ladder[600]};` +
    `--ember-400:${autoDjColour(prefs)};` +
    `--glow:${glow};`
  );
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}
