import { describe, expect, it } from 'vitest';
import { FOLDER_MESSAGES, expandHome, folderProblem } from '../src/engine/sources/music-folder';

describe('music folder', () => {
  it.each([
    ['~', '/home/ann', '/home/ann'],
    ['~/Music', '/home/ann/', '/home/ann/Music'],
    [' ~/Music ', '/home/ann', '/home/ann/Music'],
    ['~ann/Music', '/home/ann', '~ann/Music'],
    ['/srv/~/Music', '/home/ann', '/srv/~/Music'],
    ['~/Music', undefined, '~/Music'],
    ['Music', '/home/ann', 'Music'],
  ])('%j with home %j is %j', (typed, home, path) => {
    expect(expandHome(typed, home)).toBe(path);
  });

  it.each([
    ['path must be absolute', FOLDER_MESSAGES.notAbsolute],
    ['Folder not found', 'There is no folder /srv/x on this device.'],
    ['Scan failed: cannot start a thread', 'The Local Library could not use this folder: Scan failed: cannot start a thread.'],
  ])('the server saying %j becomes %j', (reason, message) => {
    expect(folderProblem(reason, '/srv/x')).toBe(message);
  });
});
