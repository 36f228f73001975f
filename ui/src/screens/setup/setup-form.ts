// The setup form's fields and initial values, and which fields each source choice shows.

import type { SourceChoiceKind } from '../../engine/sources/connect';
import { readServerRecord } from '../../engine/sources/connect';
import { readSourceChoice } from '../../engine/sources/local';
import type { KeyValueStorage } from '../../engine/storage';
import { emptyBuffer, type TextBuffer } from '../../components/keyboard/text-buffer';

export type FieldName = 'url' | 'username' | 'password' | 'path';

export const FIELD_MAX: Record<FieldName, number> = {
  url: 2048,
  username: 256,
  password: 256,
  path: 4096,
};

export type Section = 'server' | 'local';

export const FIELD_SECTION: Record<FieldName, Section> = {
  url: 'server',
  username: 'server',
  password: 'server',
  path: 'local',
};

export function showsSection(source: SourceChoiceKind, section: Section): boolean {
  return section === 'server' ? source !== 'local' : source !== 'navidrome';
}

export interface SetupValues {
  source: SourceChoiceKind;
  fields: Record<FieldName, TextBuffer>;
  remember: boolean;
}

/** The stored choices: source and folder from the source record, server from the remembered one. */
export function initialSetupValues(storage: KeyValueStorage): SetupValues {
  const choice = readSourceChoice(storage);
  const server = readServerRecord(storage);
  return {
    source: choice.source ?? 'navidrome',
    fields: {
      url: emptyBuffer(server?.url ?? ''),
      username: emptyBuffer(server?.username ?? ''),
      password: emptyBuffer(),
      path: emptyBuffer(choice.path ?? ''),
    },
    remember: server !== undefined,
  };
}

export const SOURCE_TILES: readonly { source: SourceChoiceKind; title: string; hint: string }[] = [
  { source: 'navidrome', title: 'Server', hint: 'Your music on your server' },
  { source: 'local', title: 'Local Library', hint: 'Music files on this device' },
  { source: 'both', title: 'Both', hint: 'Server + local files together' },
];

export const SETUP_TEXTS = {
  manualPath: 'Enter the whole folder path by hand (for example /home/me/Music).',
} as const;
