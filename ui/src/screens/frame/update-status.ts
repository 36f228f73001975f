// The update status the shell reports, read defensively, and the frame's copy of it.

import { useCallback, useEffect, useState } from 'react';
import { isRecord } from '../../engine/storage';
import type { NativeBridge } from '../../native';

export interface UpdateStatus {
  updateAvailable: boolean;
  currentVersion: string;
  latestVersion: string;
  changelog: string[];
  suppressed: boolean;
  downloadUrl: string;
  checkError: string;
}

export function parseUpdateStatus(value: unknown): UpdateStatus | null {
  if (!isRecord(value)) return null;
  const text = (key: string) => (typeof value[key] === 'string' ? (value[key] as string) : '');
  return {
    updateAvailable: value.updateAvailable === true,
    currentVersion: text('currentVersion'),
    latestVersion: text('latestVersion'),
    changelog: Array.isArray(value.changelog) ? value.changelog.filter((line) => typeof line === 'string') : [],
    suppressed: value.suppressed === true,
    downloadUrl: text('downloadUrl'),
    checkError: text('checkError'),
  };
}

/** The status from the shell, or null outside it or on failure. */
export async function fetchUpdateStatus(bridge: NativeBridge): Promise<UpdateStatus | null> {
  if (!bridge.isNative()) return null;
  try {
    return parseUpdateStatus(await bridge.invoke<unknown>('get_update_status'));
  } catch {
    return null;
  }
}

export interface UpdateState {
  status: UpdateStatus | null;
  refresh(): void;
}

/** Asks for the status once at start; `refresh` asks again. */
export function useUpdateStatus(bridge: NativeBridge): UpdateState {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const refresh = useCallback(() => {
    void fetchUpdateStatus(bridge).then(setStatus);
  }, [bridge]);
  useEffect(refresh, [refresh]);
  return { status, refresh };
}
