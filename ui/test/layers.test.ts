// The interface's layers, read from the import statements under src: the engine knows nothing of
// React or of the interface built on it (app, hooks, screens, components); shared components know
// nothing of screens or of the frame that composes them (app); and no two folders lean on each
// other.

import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = resolve(__dirname, '../src');

interface Import {
  /** The importing file, relative to src. */
  from: string;
  /** What it imports: a path relative to src for our own modules, else the package name. */
  target: string;
  own: boolean;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

const IMPORT = /(?:^|\n)\s*(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|(?:^|\n)\s*import\s*['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)/g;

/** Every import of the given source text, resolved against its file. */
export function importsOf(file: string, text: string): Import[] {
  const from = relative(SRC, file);
  return [...text.matchAll(IMPORT)].map((match) => {
    const spec = match[1] ?? match[2] ?? match[3];
    const own = spec.startsWith('.');
    return { from, target: own ? relative(SRC, resolve(dirname(file), spec)) : spec, own };
  });
}

const topFolder = (path: string) => (path.includes('/') ? path.split('/')[0] : '');

/**
 * The folder a module belongs to for the rule against folders that import each other: each screen
 * group and each shared component group on its own, the other top folders whole (the engine's
 * sources build on its base modules), and none for the entry files at the top (undefined).
 */
function folder(path: string): string | undefined {
  const parts = path.split('/');
  if (parts.length === 1) return undefined;
  if ((parts[0] === 'screens' || parts[0] === 'components') && parts.length > 2) return `${parts[0]}/${parts[1]}`;
  return parts[0];
}
const isReact = (target: string) => target === 'react' || target.startsWith('react-dom') || target.startsWith('react/');

/** The layering rules: a message per breach. */
export function breaches(imports: readonly Import[]): string[] {
  const found: string[] = [];
  for (const { from, target, own } of imports) {
    const layer = topFolder(from);
    const into = own ? topFolder(target) : '';
    if (layer === 'engine' && (isReact(target) || ['app', 'hooks', 'screens', 'components'].includes(into))) {
      found.push(`${from} imports ${target}: the engine stays free of React and of the interface`);
    }
    if (layer === 'components' && ['app', 'screens'].includes(into)) {
      found.push(`${from} imports ${target}: shared components know no screen and no composition root`);
    }
  }
  const edges = new Map<string, Set<string>>();
  for (const { from, target, own } of imports) {
    const a = folder(from);
    const b = folder(target);
    if (!own || a === undefined || b === undefined || a === b) continue;
    if (!edges.has(a)) edges.set(a, new Set());
    edges.get(a)!.add(b);
  }
  for (const [a, targets] of edges) {
    for (const b of targets) {
      if (a < b && edges.get(b)?.has(a)) found.push(`${a} and ${b} import each other`);
    }
  }
  return found.sort();
}

function allImports(): Import[] {
  return sourceFiles(SRC).flatMap((file) => importsOf(file, readFileSync(file, 'utf8')));
}

describe('interface layers', () => {
  it('are kept by every module under src', () => {
    expect(breaches(allImports())).toEqual([]);
  });

  const file = (path: string) => join(SRC, path);

  // Each breach the rules must catch, as one file's text.
  it.each([
    ['engine/player.ts', "import { useState } from 'react';", 'engine/player.ts imports react'],
    ['engine/player.ts', "import type { Services } from '../hooks/context';", 'engine/player.ts imports hooks/context'],
    ['engine/sources/local.ts', "import { Cover } from '../../components/cover';", 'engine/sources/local.ts imports components/cover'],
    ['engine/radio.ts', "export { RadioScreen } from '../screens/radio/radio-screen';", 'engine/radio.ts imports screens/radio/radio-screen'],
    ['components/cover.tsx', "import { createServices } from '../app/services';", 'components/cover.tsx imports app/services'],
    ['components/song-row.tsx', "import {\n  formatTime,\n} from '../screens/playback/seek-row';", 'components/song-row.tsx imports screens/playback/seek-row'],
  ])('catches %s with %j', (path, text, breach) => {
    expect(breaches(importsOf(file(path), text)).join('\n')).toContain(breach);
  });

  it('catches two folders that import each other, and only those', () => {
    const imports = [
      ...importsOf(file('screens/frame/main-frame.tsx'), "import { SettingsPanel } from '../settings/settings-panel';"),
      ...importsOf(file('screens/settings/layout-group.tsx'), "import { Header } from '../frame/header';"),
      ...importsOf(file('screens/home/home-screen.tsx'), "import { Cover } from '../../components/cover';"),
      ...importsOf(file('screens/home/use-home-data.ts'), "import { useStore } from '../../hooks/store';"),
      ...importsOf(file('App.tsx'), "import { Player } from './engine/player';"),
      ...importsOf(file('engine/player.ts'), "import { pageBridge } from '../native';"),
    ];
    expect(breaches(imports)).toEqual(['screens/frame and screens/settings import each other']);
  });
});
