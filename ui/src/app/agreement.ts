// The agreement gate: accepted when the stored number is at least the current version.

import { STORAGE_KEYS, readText, writeText, type KeyValueStorage } from '../engine/storage';

export const AGREEMENT_VERSION = 1;

export function isAgreementAccepted(storage: KeyValueStorage): boolean {
  const stored = Number(readText(storage, STORAGE_KEYS.eulaAccepted) ?? '');
  return Number.isFinite(stored) && stored >= AGREEMENT_VERSION;
}

export function acceptAgreement(storage: KeyValueStorage): void {
  writeText(storage, STORAGE_KEYS.eulaAccepted, String(AGREEMENT_VERSION));
}
