import { afterEach, describe, expect, it } from 'vitest';
import { colourSet, liveColourSet, mix, parseCssColour } from '../../src/screens/screensaver/colours';

describe('screensaver colours', () => {
  afterEach(() => document.documentElement.style.removeProperty('--jade-400'));

  it.each([
    ['#2dd4bf', [45, 212, 191]],
    [' #A78BFA ', [167, 139, 250]],
    ['#abc', [170, 187, 204]],
    ['rgb(56, 189, 248)', [56, 189, 248]],
    ['rgb(56 189 248 / 0.5)', [56, 189, 248]],
    ['rgba(1, 2, 3, 0.4)', [1, 2, 3]],
    ['#abcd', undefined],
    ['teal', undefined],
    ['', undefined],
  ])('reads %j as %j', (text, expected) => {
    expect(parseCssColour(text)).toEqual(expected);
  });

  it('mixes every channel the given share of the way and rounds', () => {
    expect(mix([45, 212, 191], [0, 0, 0], 0.88)).toEqual([5, 25, 23]);
    expect(mix([45, 212, 191], [255, 255, 255], 0.5)).toEqual([150, 234, 223]);
  });

  it('derives the background, glow and bar colours from the accent', () => {
    expect(colourSet([45, 212, 191])).toEqual({
      accent: [45, 212, 191],
      backgroundTop: 'rgb(5, 25, 23)',
      backgroundBottom: 'rgb(3, 13, 11)',
      glow: 'rgba(45, 212, 191, 0.14)',
      barTop: 'rgba(45, 212, 191, 0.9)',
      barBottom: 'rgba(45, 212, 191, 0.15)',
    });
  });

  it('follows the accent variable of the page, teal when it is unset or unreadable', () => {
    expect(liveColourSet().accent).toEqual([45, 212, 191]);
    document.documentElement.style.setProperty('--jade-400', '#a78bfa');
    expect(liveColourSet().accent).toEqual([167, 139, 250]);
    document.documentElement.style.setProperty('--jade-400', 'var(--nothing)');
    expect(liveColourSet().accent).toEqual([45, 212, 191]);
  });
});
