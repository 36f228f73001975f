// The right-edge rail of every page: the letter rail for registered lists of at least 20
// names, else the scroll indicator.

import { LetterStrip } from './letter-strip';
import { MIN_LETTER_NAMES } from './letters';
import { ScrollIndicator } from './scroll-indicator';
import './letter-rail.css';

export function LetterRail({ scroller, names }: { scroller: HTMLElement | null; names: readonly string[] | null }) {
  if (names && names.length >= MIN_LETTER_NAMES) return <LetterStrip scroller={scroller} names={names} />;
  return <ScrollIndicator scroller={scroller} />;
}
