// The System group's maintenance actions: clearing the guest server's cover cache and asking the
// shell for a newer version. Each reports in its own words and never throws.

import { isRecord } from '../../engine/storage';
import type { NativeBridge } from '../../native';

export interface ActionResult {
  ok: boolean;
  message: string;
}

/** The answer of POST /art/clear in words; `body` is whatever JSON came back (or nothing). */
export function artCacheOutcome(body: unknown): ActionResult {
  const answer = isRecord(body) ? body : {};
  if (answer.ok === true) {
    const disk = typeof answer.disk === 'number' ? answer.disk : 0;
    return {
      ok: true,
      message: disk !== 0 ? `Cleared ${disk} cached covers. Rebuilding now.` : 'Art cache cleared. Rebuilding covers now.',
    };
  }
  const error = typeof answer.error === 'string' && answer.error !== '' ? answer.error : 'Could not clear the art cache.';
  return { ok: false, message: error };
}

export async function clearArtCache(base: string, fetchImpl: typeof fetch = globalThis.fetch): Promise<ActionResult> {
  let response: Response;
  try {
    response = await fetchImpl(`${base}/art/clear`, { method: 'POST' });
  } catch {
    return { ok: false, message: 'Could not reach the cache service.' };
  }
  const body: unknown = await response.json().catch(() => undefined);
  return artCacheOutcome(body);
}

/** The update status record of the shell (only the fields shown here). */
export interface UpdateStatus {
  updateAvailable: boolean;
  suppressed: boolean;
  currentVersion?: string;
  latestVersion?: string;
  downloadUrl?: string;
  checkError: boolean;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** Asks the shell to check now; any failure counts as a failed check. */
export async function checkUpdatesNow(bridge: NativeBridge): Promise<UpdateStatus> {
  try {
    const answer = await bridge.invoke<unknown>('check_updates_now');
    if (!isRecord(answer)) throw new Error('no status');
    return {
      updateAvailable: answer.updateAvailable === true,
      suppressed: answer.suppressed === true,
      currentVersion: text(answer.currentVersion),
      latestVersion: text(answer.latestVersion),
      downloadUrl: text(answer.downloadUrl),
      checkError: answer.checkError === true,
    };
  } catch {
    return { updateAvailable: false, suppressed: false, checkError: true };
  }
}

export type UpdateOutcome =
  | { kind: 'error'; message: string }
  | { kind: 'available'; message: string; downloadUrl?: string }
  | { kind: 'current'; message: string };

export function updateOutcome(status: UpdateStatus): UpdateOutcome {
  if (status.checkError) {
    return { kind: 'error', message: "Couldn't reach the update server. Check your connection and try again." };
  }
  if (status.updateAvailable && !status.suppressed && status.latestVersion) {
    return { kind: 'available', message: `Version ${status.latestVersion} is available.`, downloadUrl: status.downloadUrl };
  }
  const version = status.currentVersion ? ` (version ${status.currentVersion})` : '';
  return { kind: 'current', message: `You're up to date${version}.` };
}
