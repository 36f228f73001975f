// The version string shown under the logo: the shell's own version, or this build's.

import { useEffect, useState } from 'react';
import type { NativeBridge } from '../native';

declare const __JL_BUILD_VERSION__: string;

/** This interface's build version: package.json's, put in by the build. */
export const BUILD_VERSION = __JL_BUILD_VERSION__;

/** The shell's version; this build's when outside the shell or when the command fails. */
async function readAppVersion(bridge: NativeBridge): Promise<string> {
  if (!bridge.isNative()) return BUILD_VERSION;
  try {
    const version = await bridge.invoke<unknown>('app_version');
    return typeof version === 'string' && version !== '' ? version : BUILD_VERSION;
  } catch {
    return BUILD_VERSION;
  }
}

const asked = new WeakMap<NativeBridge, Promise<string>>();

/** The version, asked of each shell bridge once. */
export function appVersion(bridge: NativeBridge): Promise<string> {
  let answer = asked.get(bridge);
  if (!answer) {
    answer = readAppVersion(bridge);
    asked.set(bridge, answer);
  }
  return answer;
}

/** The version string for display: this build's until the shell has answered. */
export function useAppVersion(bridge: NativeBridge): string {
  const [version, setVersion] = useState(BUILD_VERSION);
  useEffect(() => {
    let live = true;
    void appVersion(bridge).then((value) => {
      if (live) setVersion(value);
    });
    return () => {
      live = false;
    };
  }, [bridge]);
  return version;
}
