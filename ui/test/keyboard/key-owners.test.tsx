import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { useRef, type ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { pageKeys, type KeyLayer } from '../../src/components/keys/key-owners';
import { useTypeAhead } from '../../src/components/letter-rail/use-type-ahead';
import { SavePlaylistDialog } from '../../src/screens/playback/save-playlist-dialog';
import { RadioScreen } from '../../src/screens/radio/radio-screen';
import { Screensaver } from '../../src/screens/screensaver/screensaver';
import { SettingsPanel } from '../../src/screens/settings/settings-panel';
import { renderInFrame } from '../support/frame';

afterEach(cleanup);

const press = (key: string) => fireEvent.keyDown(document.body, { key });
const typeKeys = (text: string) => [...text].forEach(press);

describe('key owners', () => {
  // Each step takes or releases an owner; the letter is who hears the next key.
  it.each<[string, [string, KeyLayer | 'release'][], string]>([
    ['the latest page', [['a', 'page'], ['b', 'page']], 'b'],
    ['an overlay over a page taken later', [['o', 'overlay'], ['p', 'page']], 'o'],
    ['the latest overlay', [['a', 'page'], ['o', 'overlay'], ['q', 'overlay']], 'q'],
    ['the one under a released overlay', [['a', 'page'], ['o', 'overlay'], ['o', 'release']], 'a'],
    ['the top after one under it lets go', [['a', 'page'], ['b', 'page'], ['a', 'release']], 'b'],
  ])('gives the keys to %s', (_name, steps, expected) => {
    const heard: string[] = [];
    const releases = new Map<string, () => void>();
    for (const [name, layer] of steps) {
      if (layer === 'release') releases.get(name)!();
      else releases.set(name, pageKeys.take({ onKey: () => heard.push(name) }, layer));
    }
    press('x');
    expect(heard).toEqual([expected]);
    for (const release of releases.values()) release();
    press('x');
    expect(heard).toEqual([expected]);
  });
});

describe('keys under an open panel', () => {
  const NAMES = ['Abba', 'Beach House', 'Beck'];

  function TypeAheadGrid({ jumps, children }: { jumps: number[]; children?: ReactNode }) {
    const ref = useRef<HTMLDivElement>(null);
    useTypeAhead({ pageRef: ref, items: NAMES, nameOf: (name) => name, onJump: (index) => jumps.push(index), enabled: true });
    return <div ref={ref}>{children}</div>;
  }

  it('a playlist name typed in the save dialog does not jump the grid behind it', () => {
    const jumps: number[] = [];
    renderInFrame(
      <TypeAheadGrid jumps={jumps}>
        <SavePlaylistDialog onClose={() => {}} />
      </TypeAheadGrid>,
    );
    typeKeys('Beck');
    expect(document.querySelector('.sp-name-text')?.textContent).toBe('Beck');
    expect(jumps).toEqual([]);
  });

  const searchField = () => screen.getByRole('textbox', { name: 'Tap to search RadioBrowser' });

  it.each([
    ['the settings panel', () => <SettingsPanel onClose={() => {}} />],
    ['the screensaver', () => <Screensaver onDismiss={() => {}} />],
  ])('a radio field takes no keys under %s', (_name, overlay) => {
    const frame = renderInFrame(<RadioScreen />, { navigation: { view: 'radio' } });
    fireEvent.click(searchField());
    typeKeys('ja');
    expect(searchField().textContent).toContain('ja');
    frame.rerender(
      <>
        <RadioScreen />
        {overlay()}
      </>,
    );
    act(() => typeKeys('zz'));
    expect(searchField().textContent).not.toContain('zz');
  });
});
