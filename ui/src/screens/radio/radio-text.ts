// What the radio screen writes about stations, and the rules of its three text fields.

import type { DirectoryStation } from '../../engine/radio';

/** The address without its http(s) scheme. */
export function withoutScheme(url: string): string {
  return url.replace(/^https?:\/\//i, '');
}

/** The address's host part: without the scheme, up to the first "/". */
export function hostPart(url: string): string {
  return withoutScheme(url).split('/')[0];
}

/** "1 station", "4 stations". */
export function stationCount(count: number): string {
  return `${count} station${count === 1 ? '' : 's'}`;
}

/** The line above the directory results. */
export function resultsLine(count: number): string {
  return `${count} result${count === 1 ? '' : 's'}. Tap to listen`;
}

/** The address a directory station plays from. */
export function directoryAddress(entry: DirectoryStation): string {
  return entry.url_resolved || entry.url || '';
}

/** Country, language and "MP3 128k" (when codec and bitrate are both known), else the address. */
export function directorySubtitle(entry: DirectoryStation): string {
  const country = entry.country?.trim() ?? '';
  const language = entry.language?.trim() ?? '';
  const codec = entry.codec?.trim() ?? '';
  const format = codec && entry.bitrate ? `${codec} ${entry.bitrate}k` : '';
  const parts = [country, language, format].filter((part) => part !== '');
  return parts.length > 0 ? parts.join(' · ') : directoryAddress(entry);
}

export type RadioField = 'search' | 'name' | 'address';

/** The most characters each field keeps (the search text has no limit). */
export const FIELD_MAX: Record<RadioField, number> = {
  search: Number.POSITIVE_INFINITY,
  name: 60,
  address: 300,
};
