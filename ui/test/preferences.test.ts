import { describe, expect, it } from 'vitest';
import {
  PreferencesStore,
  colourLadder,
  effectiveCrossfadeSec,
  idleUnitFor,
  normalisePulseKey,
  normaliseTabOrder,
  stepAtLeastOne,
  stepCrossfadeSec,
  stepIdleSec,
  themeDeclarations,
} from '../src/engine/preferences';
import { DEFAULT_PREFERENCES } from '../src/engine/types';
import { STORAGE_KEYS, readFlag, writeFlag } from '../src/engine/storage';
import { MemoryStorage } from './support/fake-net';

const ALL = ['home', 'newest', 'artists', 'albums', 'genres', 'years', 'shuffle', 'favorites', 'playlists'];

describe('tab order', () => {
  it.each([
    ['missing', undefined, ALL],
    ['not a list', 'home', ALL],
    ['complete and reordered', [...ALL].reverse(), [...ALL].reverse()],
    [
      'albums before home: the rest follow their predecessors',
      ['albums', 'home'],
      ['albums', 'home', 'newest', 'artists', 'genres', 'years', 'shuffle', 'favorites', 'playlists'],
    ],
    [
      'unknown ids and duplicates dropped',
      ['radio', 'shuffle', 42, 'home', 'shuffle'],
      ['shuffle', 'home', 'newest', 'artists', 'albums', 'genres', 'years', 'favorites', 'playlists'],
    ],
    [
      'playlists missing: after favorites when it stands last of its predecessors',
      ['home', 'newest', 'artists', 'albums', 'genres', 'years', 'shuffle', 'favorites', 'radio'],
      ALL,
    ],
    [
      'playlists missing: after a predecessor placed behind favorites',
      ['favorites', 'home', 'newest', 'artists', 'albums', 'genres', 'shuffle', 'years'],
      ['favorites', 'home', 'newest', 'artists', 'albums', 'genres', 'shuffle', 'years', 'playlists'],
    ],
    [
      'playlists and favorites missing: after the last-placed predecessor',
      ['shuffle', 'years', 'genres', 'albums', 'artists', 'newest', 'home'],
      ['shuffle', 'years', 'genres', 'albums', 'artists', 'newest', 'home', 'favorites', 'playlists'],
    ],
  ])('%s', (_name, stored, expected) => {
    expect(normaliseTabOrder(stored)).toEqual(expected);
  });
});

describe('PreferencesStore', () => {
  it('reads an older record with the newer keys at their defaults, keeping unknown keys', () => {
    const storage = new MemoryStorage();
    storage.setItem('jl:features', JSON.stringify({ crossfadeSec: 7, legacyThing: 'x', tabOrder: ['albums', 'home'] }));
    const store = new PreferencesStore(storage);
    const prefs = store.read();
    expect(prefs).toMatchObject({ crossfadeSec: 7, autoDj: true, savedPlaylists: true, legacyThing: 'x' });
    expect(prefs.tabOrder[0]).toBe('albums');

    store.update('radio', false);
    expect(JSON.parse(storage.getItem('jl:features')!)).toMatchObject({ radio: false, legacyThing: 'x' });
  });

  it.each([
    ['unreadable JSON', '{"radio": false'],
    ['a list', '[1, 2]'],
    ['null', 'null'],
  ])('reads %s as the defaults', (_name, text) => {
    const storage = new MemoryStorage();
    storage.setItem('jl:features', text);
    expect(new PreferencesStore(storage).read()).toEqual(DEFAULT_PREFERENCES);
  });

  it.each([
    ['a number stored as the text "NaN"', 'crossfadeSec', 'NaN'],
    ['a number stored as null (what NaN becomes in JSON)', 'visualizerIdleSec', null],
    ['a switch stored as a text', 'radio', 'false'],
    ['a colour stored as a number', 'accentColor', 12],
    ['a choice stored as a list', 'coverSize', ['lg']],
  ])('reads %s as that key’s default, keeping the other keys', (_name, key, bad) => {
    const storage = new MemoryStorage();
    storage.setItem('jl:features', JSON.stringify({ [key]: bad, rainbowSpeedSec: 40, legacyThing: 'x' }));
    const prefs = new PreferencesStore(storage).read();
    expect(prefs[key]).toEqual(DEFAULT_PREFERENCES[key]);
    expect(prefs).toMatchObject({ rainbowSpeedSec: 40, legacyThing: 'x' });
  });

  it('tells the caller when a write could not be stored', () => {
    const storage = new MemoryStorage();
    const store = new PreferencesStore(storage);
    expect(store.update('radio', false)).toBe(true);
    storage.broken = true;
    expect(store.update('radio', true)).toBe(false);
    expect(store.write({ ...DEFAULT_PREFERENCES })).toBe(false);
  });

  it('notifies subscribers in order after each write, even when storage fails', () => {
    const storage = new MemoryStorage();
    const store = new PreferencesStore(storage);
    const seen: string[] = [];
    store.subscribe(() => seen.push(`a:${store.read().coverSize}`));
    const unsubscribe = store.subscribe(() => seen.push('b'));
    store.update('coverSize', 'lg');
    unsubscribe();
    storage.broken = true;
    store.write({ ...DEFAULT_PREFERENCES, coverSize: 'sm' });
    expect(seen).toEqual(['a:lg', 'b', 'a:md']);
  });

  it('keeps one snapshot object until the stored record changes', () => {
    const store = new PreferencesStore(new MemoryStorage());
    const first = store.snapshot();
    expect(store.snapshot()).toBe(first);
    store.update('rainbowMode', true);
    expect(store.snapshot()).not.toBe(first);
    expect(store.snapshot().rainbowMode).toBe(true);
  });
});

describe('flags', () => {
  it.each([
    [null, true, true],
    [null, false, false],
    ['1', false, true],
    ['0', true, false],
    ['true', true, false],
  ])('stored %s with default %s reads %s', (stored, fallback, expected) => {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem(STORAGE_KEYS.warmupArtDone, stored);
    expect(readFlag(storage, STORAGE_KEYS.warmupArtDone, fallback)).toBe(expected);
  });

  it('writes "1" and "0" and survives a failing storage', () => {
    const storage = new MemoryStorage();
    writeFlag(storage, STORAGE_KEYS.warmupArtDismissed, true);
    expect(storage.getItem(STORAGE_KEYS.warmupArtDismissed)).toBe('1');
    storage.broken = true;
    expect(() => writeFlag(storage, STORAGE_KEYS.warmupArtDismissed, false)).not.toThrow();
    expect(readFlag(storage, STORAGE_KEYS.warmupArtDismissed, true)).toBe(true);
  });
});

describe('number steppers', () => {
  it.each([
    [3, 1, 4],
    [10, 1, 10],
    [1, -1, 1],
    [0, 0, 3],
    [undefined, 1, 4],
  ])('crossfade %s stepped by %s gives %s', (value, delta, expected) => {
    expect(stepCrossfadeSec(value, delta)).toBe(expected);
  });

  it.each([
    [1, -1, 1],
    [4, 1, 5],
    [undefined, 1, 2],
  ])('credits or songs setting %s stepped by %s gives %s', (value, delta, expected) => {
    expect(stepAtLeastOne(value, delta)).toBe(expected);
  });

  it('reads a hand-edited crossfade of 0 as 3', () => {
    expect(effectiveCrossfadeSec(0)).toBe(3);
  });

  it.each([
    [30, 1, 1, 31],
    [5, 1, -1, 5],
    [120, 60, 1, 180],
    [90, 60, -1, 60],
    [3600, 3600, 1, 7200],
    [86400, 3600, 1, 86400],
  ] as const)('idle %s s in unit %s stepped by %s gives %s s', (value, unit, delta, expected) => {
    expect(stepIdleSec(value, unit, delta)).toBe(expected);
  });

  it.each([
    [5, 1],
    [59, 1],
    [60, 60],
    [3599, 60],
    [3600, 3600],
  ])('idle time %s s is first edited in units of %s s', (value, unit) => {
    expect(idleUnitFor(value)).toBe(unit);
  });

  it.each([
    ['  F9  ', 'F9'],
    ['', 'F12'],
    ['   ', 'F12'],
    ['ABCDEFGHIJ', 'ABCDEFGH'],
    ['f12', 'f12'],
  ])('pulse key %j is stored as %j', (typed, stored) => {
    expect(normalisePulseKey(typed)).toBe(stored);
  });
});

describe('colour ladder', () => {
  it('derives the theme declarations of the original colours', () => {
    expect(themeDeclarations(DEFAULT_PREFERENCES)).toBe(
      '--jade-300:#77e3d5;--jade-400:#2dd4bf;--jade-500:#24aa99;--jade-600:#1c8376;--ember-400:#fbbf24;' +
        '--glow:0 0 0 1px rgba(45, 212, 191, 0.4), 0 8px 30px -8px rgba(36, 170, 153, 0.5);',
    );
  });

  it('uses the accent for Auto DJ when it follows the accent', () => {
    const text = themeDeclarations({ accentColor: '#a78bfa', autoDjColor: '#fbbf24', djMatchesAccent: true });
    expect(text).toContain('--ember-400:#a78bfa;');
  });

  it('expands a three-digit colour digit by digit', () => {
    const ladder = colourLadder('#abc');
    expect([ladder[300], ladder[500]]).toEqual(['#c8d3de', '#8896a3']);
  });

  it.each(['#12345', 'red', '', '#gggggg'])('reads %j as the default teal', (accent) => {
    const ladder = colourLadder(accent);
    expect([ladder[300], ladder[500], ladder[600], ladder[700], ladder[900]]).toEqual([
      '#77e3d5',
      '#24aa99',
      '#1c8376',
      '#16665c',
      '#0a2f2a',
    ]);
  });
});
