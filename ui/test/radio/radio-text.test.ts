import { describe, expect, it } from 'vitest';
import type { DirectoryStation } from '../../src/engine/radio';
import { directorySubtitle, hostPart, resultsLine, stationCount, withoutScheme } from '../../src/screens/radio/radio-text';

describe('station subtitles', () => {
  const stream = { url: 'http://a.test/x.pls', url_resolved: 'https://a.test/x.mp3' };
  it.each<[Partial<DirectoryStation>, string]>([
    [{ country: 'Japan', language: 'japanese', codec: 'AAC+', bitrate: 64 }, 'Japan · japanese · AAC+ 64k'],
    [{ country: ' Japan ', codec: 'MP3' }, 'Japan'],
    [{ language: 'english', bitrate: 128 }, 'english'],
    [{ codec: 'OGG', bitrate: 96 }, 'OGG 96k'],
    [{ country: '', language: '', codec: 'MP3', bitrate: 0 }, 'https://a.test/x.mp3'],
    [{ url_resolved: '' }, 'http://a.test/x.pls'],
  ])('%j reads %j', (fields, text) => {
    expect(directorySubtitle({ ...stream, ...fields })).toBe(text);
  });

  it.each([
    ['https://ice1.somafm.com/groovesalad-128-mp3', 'ice1.somafm.com', 'ice1.somafm.com/groovesalad-128-mp3'],
    ['HTTP://Host.test:8000', 'Host.test:8000', 'Host.test:8000'],
    ['icecast://odd.test/a', 'icecast:', 'icecast://odd.test/a'],
  ])('%s has the host %s and shows as %s', (url, host, bare) => {
    expect(hostPart(url)).toBe(host);
    expect(withoutScheme(url)).toBe(bare);
  });

  it('counts stations and results in the singular only for one', () => {
    expect([0, 1, 2].map(stationCount)).toEqual(['0 stations', '1 station', '2 stations']);
    expect([1, 12].map(resultsLine)).toEqual(['1 result. Tap to listen', '12 results. Tap to listen']);
  });
});
