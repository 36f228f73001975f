// A native shell for frame tests: records every command and answers from a table (null when
// the table has no entry; a throwing entry makes the command fail).

import type { NativeBridge } from '../../src/native';

export type Answers = Record<string, (args: Record<string, unknown> | undefined) => unknown>;

export function fakeBridge(answers: Answers = {}): { bridge: NativeBridge; calls: [string, Record<string, unknown> | undefined][] } {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const bridge: NativeBridge = {
    isNative: () => true,
    invoke: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      return (answers[command]?.(args) ?? null) as T;
    },
  };
  return { bridge, calls };
}
