// Whether the on-screen keyboard is wanted (the operator's `touchKeyboard` preference).

import { useSyncExternalStore } from 'react';
import { useServices } from '../../app/context';

export function useTouchKeyboard(): boolean {
  const { prefs } = useServices();
  return useSyncExternalStore(
    (listener) => prefs.subscribe(listener),
    () => prefs.snapshot().touchKeyboard,
  );
}
