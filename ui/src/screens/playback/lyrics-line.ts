// Which line of timed lyrics is being sung.

import type { LyricLine } from '../../engine/types';

/**
 * The index of the last line whose time is not after `nowMs`, or -1 before the first timed line.
 * Lines without a time are passed over but keep their place in the list.
 */
export function currentLyricIndex(lines: readonly LyricLine[], nowMs: number): number {
  let found = -1;
  lines.forEach((line, index) => {
    if (line.time !== undefined && line.time <= nowMs) found = index;
  });
  return found;
}
