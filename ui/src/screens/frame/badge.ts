// The credit badge's text and whether it pulses.

import type { CreditsView } from '../../engine/credits';

export function creditBadgeText(view: Pick<CreditsView, 'freePlay' | 'credits'>): string {
  if (view.freePlay) return 'Free Play';
  const bank = view.credits.bank;
  if (bank > 0) return `${bank} ${bank === 1 ? 'credit' : 'credits'}`;
  return 'Insert coin';
}

export function creditBadgePulses(view: Pick<CreditsView, 'freePlay' | 'credits'>): boolean {
  return !view.freePlay && view.credits.bank <= 0;
}
