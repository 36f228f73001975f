import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalLibraryClient, type LibraryStatus } from '../../src/engine/sources/local';
import { FirstScanScreen } from '../../src/screens/setup/first-scan-screen';
import { foundLine } from '../../src/screens/setup/scan-progress';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

const LOCAL = 'http://local.test';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A local server whose library answers come from a list (a thrown error is a failed poll). */
function localServer(answers: (LibraryStatus | Error)[]) {
  const net = new FakeNet()
    .route(`${LOCAL}/library/status`, () => {
      const next = answers.length > 1 ? answers.shift()! : answers[0]!;
      if (next instanceof Error) throw next;
      return next;
    })
    .route(`${LOCAL}/scan`, () => ({ ok: true }));
  const client = new LocalLibraryClient({ fetch: net.fetch, pageBase: () => LOCAL });
  return { net, client };
}

const scanning = (albums: number, songs: number): LibraryStatus => ({
  root: '/music',
  scanning: true,
  album_count: albums,
  song_count: songs,
});

async function tick(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('found line', () => {
  it.each([
    [null, '0 albums · 0 songs found'],
    [scanning(1, 1), '1 album · 1 song found'],
    [scanning(2, 12), '2 albums · 12 songs found'],
  ])('%#: %s', (status, text) => {
    expect(foundLine(status)).toBe(text);
  });
});

describe('first-scan screen', () => {
  function renderScan(answers: (LibraryStatus | Error)[]) {
    const { net, client } = localServer(answers);
    const storage = new MemoryStorage();
    storage.setItem('jl:local', JSON.stringify({ source: 'local', path: '/music' }));
    let completed = 0;
    renderInFrame(<FirstScanScreen onComplete={() => completed++} />, {
      storage,
      connection: { client: null, localClient: client },
    });
    return { net, completed: () => completed };
  }

  it('moves between progress, failure and completion as the polls answer', async () => {
    const { net, completed } = renderScan([
      scanning(1, 2),
      { root: '/music', scanning: false, error: 'Folder not found: /music' },
      new Error('connection refused'),
      scanning(3, 30),
      { root: '/music', scanning: false, albums: [], songs: [] },
    ]);
    await tick(0);
    expect(screen.getByText('Scanning your library…')).toBeTruthy();
    expect(screen.getByText('1 album · 2 songs found')).toBeTruthy();

    await tick(1000);
    expect(screen.getByText("Couldn't scan that folder")).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('Folder not found: /music');
    expect(screen.getByRole('button', { name: 'Retry scan' })).toBeTruthy();

    await tick(1000);
    expect(screen.getByRole('alert').textContent).toBe('The Local Library server is not responding.');

    await tick(1000);
    expect(screen.getByText('3 albums · 30 songs found')).toBeTruthy();
    expect(completed()).toBe(0);

    await tick(1000);
    expect(completed()).toBe(1);
    const polls = net.callsTo('/library/status').length;
    await tick(5000);
    expect(net.callsTo('/library/status')).toHaveLength(polls);
    expect(completed()).toBe(1);
  });

  it('waits while no folder is set, even when nothing is scanning', async () => {
    const { completed } = renderScan([{ root: null, scanning: false }]);
    await tick(3000);
    expect(completed()).toBe(0);
    expect(screen.getByText('Scanning your library…')).toBeTruthy();
  });

  it('"Retry scan" asks for a scan of the stored folder', async () => {
    const { net } = renderScan([{ root: '/music', scanning: false, error: 'Permission denied' }]);
    await tick(0);
    fireEvent.click(screen.getByRole('button', { name: 'Retry scan' }));
    await tick(0);
    const scans = net.callsTo('/scan');
    expect(scans).toHaveLength(1);
    expect(JSON.parse(String(scans[0]!.init?.body))).toEqual({ path: '/music' });
  });

  it('a refused retry shows the server as not responding', async () => {
    const { net } = renderScan([{ root: '/music', scanning: false, error: 'Permission denied' }]);
    net.route(`${LOCAL}/scan`, () => new Response('', { status: 500 }));
    await tick(0);
    fireEvent.click(screen.getByRole('button', { name: 'Retry scan' }));
    await tick(0);
    expect(screen.getByRole('alert').textContent).toBe('The Local Library server is not responding.');
  });
});
