import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createServices } from '../../src/app/services';
import { ArtistBio } from '../../src/screens/bios/artist-bio';
import { plainText } from '../../src/screens/bios/plain-text';
import { FakeNet, MemoryStorage } from '../support/fake-net';
import { NAV, held, renderInFrame, serverClient } from '../support/frame';

afterEach(cleanup);

const ARTIST = { id: 'ar1', name: 'Nina Simone' };

describe('plain text of a biography', () => {
  it.each([
    ['markup and line breaks become one paragraph', '<p>High <b>Priestess</b>\n\nof   Soul.</p>\n<p>Singer.</p>', 'High Priestess of Soul. Singer.'],
    ['entities are decoded', 'Rock &amp; roll &lt;3', 'Rock & roll <3'],
    ['a link keeps its words', 'Born 1933. <a href="https://x.test">Read more on the site</a>', 'Born 1933. Read more on the site'],
    ['white space only is empty', ' \n\t ', ''],
    ['a missing biography is empty', undefined, ''],
  ])('%s', (_name, html, expected) => {
    expect(plainText(html)).toBe(expected);
  });
});

/** The artist page's card with the server answering `answer` for the biography. */
function renderBio(answer: () => unknown, prefs: { artistBios?: boolean } = {}) {
  const net = new FakeNet().subsonic(NAV, { getArtistInfo2: answer });
  const services = createServices({ storage: new MemoryStorage() });
  services.prefs.write({ ...services.prefs.read(), ...prefs });
  return { net, ...renderInFrame(<ArtistBio artist={ARTIST} />, { services, connection: { client: serverClient(net) } }) };
}

describe('artist biography card', () => {
  it('shows the loading card, then the biography as plain text', async () => {
    const answer = held<unknown>();
    const { net } = renderBio(() => answer.promise);
    expect(screen.getByText('Loading biography…')).toBeTruthy();
    expect(net.callsTo('/rest/getArtistInfo2')[0].url.searchParams.get('id')).toBe('ar1');

    await act(async () => answer.release({ artistInfo2: { biography: '<p>High Priestess\nof Soul.</p>' } }));
    expect(screen.queryByText('Loading biography…')).toBeNull();
    expect(screen.getByText('High Priestess of Soul.')).toBeTruthy();
  });

  it.each([
    ['an empty biography', () => ({ artistInfo2: { biography: '  <br/> ' } })],
    ['no artist info', () => ({})],
    ['a failing server', () => Promise.reject(new Error('down'))],
  ])('shows no card for %s', async (_name, answer) => {
    const { container } = renderBio(answer);
    await act(async () => {});
    expect(container.innerHTML).toBe('');
  });

  it('asks nothing and shows nothing while artist biographies are off', async () => {
    const { net, container } = renderBio(() => ({ artistInfo2: { biography: 'Text' } }), { artistBios: false });
    await act(async () => {});
    expect(container.innerHTML).toBe('');
    expect(net.calls).toHaveLength(0);
  });
});

describe('read more', () => {
  /** Makes every element report these heights (the test page lays nothing out). */
  function layout(heights: { scroll: number; client: number }) {
    const proto = HTMLElement.prototype;
    const saved = ['scrollHeight', 'clientHeight'].map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const);
    Object.defineProperty(proto, 'scrollHeight', { configurable: true, get: () => heights.scroll });
    Object.defineProperty(proto, 'clientHeight', { configurable: true, get: () => heights.client });
    return () => {
      for (const [name, descriptor] of saved) {
        if (descriptor) Object.defineProperty(proto, name, descriptor);
        else delete (proto as unknown as Record<string, unknown>)[name];
      }
    };
  }

  it.each([
    ['fits', { scroll: 96, client: 96 }, false],
    ['overflows by a rounding pixel', { scroll: 97, client: 96 }, false],
    ['overflows', { scroll: 140, client: 96 }, true],
  ])('when the text %s: toggle shown is %s', async (_name, heights, shown) => {
    const restore = layout(heights);
    try {
      renderBio(() => ({ artistInfo2: { biography: 'A long life in music.' } }));
      await act(async () => {});
      expect(screen.queryByRole('button', { name: 'Read more' }) !== null).toBe(shown);
    } finally {
      restore();
    }
  });

  it('expands to "Show less", collapses again, and measures again on resize', async () => {
    const heights = { scroll: 96, client: 96 };
    const restore = layout(heights);
    try {
      renderBio(() => ({ artistInfo2: { biography: 'A long life in music.' } }));
      await act(async () => {});
      expect(screen.queryByRole('button', { name: 'Read more' })).toBeNull();

      heights.scroll = 200;
      act(() => void window.dispatchEvent(new Event('resize')));
      fireEvent.click(screen.getByRole('button', { name: 'Read more' }));
      const less = screen.getByRole('button', { name: 'Show less' });
      expect(less.getAttribute('aria-expanded')).toBe('true');
      expect(screen.getByText('A long life in music.').hasAttribute('data-clamped')).toBe(false);

      fireEvent.click(less);
      expect(screen.getByRole('button', { name: 'Read more' })).toBeTruthy();
      expect(screen.getByText('A long life in music.').hasAttribute('data-clamped')).toBe(true);
    } finally {
      restore();
    }
  });
});
