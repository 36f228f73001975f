import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect, useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TypeAheadPill } from '../../src/components/letter-rail/type-ahead-pill';
import { useTypeAhead } from '../../src/components/letter-rail/use-type-ahead';
import { useRegisterLetters } from '../../src/components/page/page-context';
import { ScrollIndicator } from '../../src/components/letter-rail/scroll-indicator';
import { renderInFrame, sizeScrollers } from '../support/frame';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Registers({ names }: { names: string[] }) {
  const register = useRegisterLetters();
  useEffect(() => register(names), [register, names]);
  return <p>page</p>;
}

function renderPage(names: string[], letterJump = true) {
  const result = renderInFrame(<Registers names={names} />, { prefs: { letterJump }, page: true });
  const scroller = result.container.querySelector('.page-scroll') as HTMLElement;
  return { ...result, scroller };
}

const names = (count: number) => Array.from({ length: count }, (_, i) => `${String.fromCharCode(65 + (i % 26))}${i}`);

describe('rail kind', () => {
  it.each([
    [19, true, 'scroll-indicator'],
    [20, true, 'letter-rail'],
    [20, false, 'scroll-indicator'],
  ])('%i names with letter jump %s get the %s', (count, letterJump, kind) => {
    renderPage(names(count), letterJump);
    expect(screen.getByTestId(kind)).toBeTruthy();
  });
});

describe('letter rail gestures', () => {
  /** A strip 540 px tall at the top of the page, over content 10 000 px tall in an 800 px page. */
  function setup(list: string[]) {
    const page = renderPage(list);
    const strip = screen.getByTestId('letter-rail');
    strip.getBoundingClientRect = () => ({ top: 0, height: 540, bottom: 540, left: 0, right: 48, width: 48, x: 0, y: 0, toJSON: () => ({}) });
    Object.defineProperty(page.scroller, 'scrollHeight', { value: 10800, configurable: true });
    Object.defineProperty(page.scroller, 'clientHeight', { value: 800, configurable: true });
    return { ...page, strip };
  }

  // 5 "#" names, then 10 under "B", 10 under "M": present letters "#", "B", "M" (180 px each).
  const LIST = [...Array.from({ length: 5 }, (_, i) => `${i} go`), ...Array.from({ length: 10 }, (_, i) => `Bo${i}`), ...Array.from({ length: 10 }, (_, i) => `Mo${i}`)];

  it('jumps in proportion to the letter under the finger and shows it large', () => {
    const { strip, scroller } = setup(LIST);
    fireEvent.pointerDown(strip, { pointerId: 1, clientY: 200 });
    expect(scroller.scrollTop).toBe((5 / 24) * 10000);
    expect(screen.getByRole('status').textContent).toBe('B');
    expect(scroller.style.overflowY).toBe('hidden');

    for (const y of [270, 350, 370]) fireEvent.pointerMove(strip, { pointerId: 1, clientY: y });
    expect(scroller.scrollTop).toBe((15 / 24) * 10000);
    fireEvent.pointerUp(strip, { pointerId: 1, clientY: 370 });
    expect(scroller.style.overflowY).toBe('');

    fireEvent.pointerDown(strip, { pointerId: 2, clientY: 10 });
    expect(scroller.scrollTop).toBe(0);
  });

  it('ignores a move that leaps farther than a stray distance, and follows a slow drag', () => {
    const { strip, scroller } = setup(LIST);
    fireEvent.pointerDown(strip, { pointerId: 1, clientY: 5 });
    fireEvent.pointerMove(strip, { pointerId: 1, clientY: 530 });
    expect(scroller.scrollTop).toBe(0);
    for (let y = 5; y <= 530; y += 40) fireEvent.pointerMove(strip, { pointerId: 1, clientY: y });
    expect(scroller.scrollTop).toBe((15 / 24) * 10000);
  });

  it('hides the popup 900 ms after the last change', () => {
    vi.useFakeTimers();
    const { strip } = setup(LIST);
    fireEvent.pointerDown(strip, { pointerId: 1, clientY: 200 });
    act(() => vi.advanceTimersByTime(899));
    expect(screen.getByRole('status')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('a rail that changes kind under the finger', () => {
  let setNames: (names: string[]) => void = () => undefined;
  function SwitchingRegisters({ first }: { first: string[] }) {
    const [list, setList] = useState(first);
    setNames = setList;
    return <Registers names={list} />;
  }

  it.each([
    ['letter rail', 30, 'letter-rail', 5],
    ['scroll indicator', 5, 'scroll-indicator .rail-thumb', 30],
  ])('gives the page its scrolling back when the %s goes away mid-drag', (_, before, handle, after) => {
    const page = renderInFrame(<SwitchingRegisters first={names(before)} />, { page: true });
    const scroller = page.container.querySelector('.page-scroll') as HTMLElement;
    const [testId, inner] = handle.split(' ');
    const held = inner ? screen.getByTestId(testId).querySelector(inner)! : screen.getByTestId(testId);
    fireEvent.pointerDown(held, { pointerId: 1, clientY: 100 });
    expect(scroller.style.overflowY).toBe('hidden');
    act(() => setNames(names(after)));
    expect(screen.queryByTestId(testId)).toBeNull();
    expect(scroller.style.overflowY).toBe('');
  });
});

describe('type-ahead', () => {
  const ITEMS = ['Abba', 'Beach House', 'Beck', 'Eels', 'Elbow'];

  function TypeAheadList({ onJump, hidden = false }: { onJump: (index: number) => void; hidden?: boolean }) {
    const ref = useRef<HTMLDivElement>(null);
    const typed = useTypeAhead({ pageRef: ref, items: ITEMS, nameOf: (name) => name, onJump, enabled: true });
    return (
      <div hidden={hidden}>
        <div ref={ref}>
          <TypeAheadPill buffer={typed} />
          <input aria-label="field" />
        </div>
      </div>
    );
  }

  const key = (name: string, init: KeyboardEventInit = {}, target: Element = document.body) =>
    act(() => void fireEvent.keyDown(target, { key: name, ...init }));

  it('jumps as letters are typed and starts over a second after the last key', () => {
    vi.useFakeTimers();
    const jumps: number[] = [];
    render(<TypeAheadList onJump={(index) => jumps.push(index)} />);
    key('b');
    key('e');
    key('c');
    expect(jumps).toEqual([1, 1, 2]);
    expect(screen.getByText('Jumping to: bec')).toBeTruthy();
    key('x');
    expect(jumps).toEqual([1, 1, 2]);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText(/Jumping to/)).toBeNull();
    key('e');
    expect(jumps).toEqual([1, 1, 2, 3]);
    key('Backspace');
    key('E');
    key('l');
    key('b');
    expect(jumps).toEqual([1, 1, 2, 3, 3, 4, 4]);
    key('Escape');
    expect(screen.queryByText(/Jumping to/)).toBeNull();
  });

  it('leaves keys alone in text fields, with modifiers, and while the page is hidden', () => {
    const jumps: number[] = [];
    const { rerender } = render(<TypeAheadList onJump={(index) => jumps.push(index)} />);
    key('b', {}, screen.getByLabelText('field'));
    key('b', { ctrlKey: true });
    key('b', { altKey: true });
    key('b', { metaKey: true });
    expect(jumps).toEqual([]);
    rerender(<TypeAheadList onJump={(index) => jumps.push(index)} hidden />);
    key('b');
    expect(jumps).toEqual([]);
    rerender(<TypeAheadList onJump={(index) => jumps.push(index)} />);
    key('b');
    expect(jumps).toEqual([1]);
  });
});

describe('the scroll indicator while the page scrolls', () => {
  it('moves the thumb with the scroll position and reads no layout size per scroll event', () => {
    const scroller = document.createElement('div');
    let sizeReads = 0;
    let top = 0;
    const sizes = { scrollHeight: 4000, clientHeight: 800 };
    for (const [name, value] of Object.entries(sizes)) {
      Object.defineProperty(scroller, name, { get: () => (sizeReads++, value) });
    }
    Object.defineProperty(scroller, 'scrollTop', { get: () => top });
    document.body.append(scroller);
    sizeScrollers({ 'rail-indicator': { width: 8, height: 800 } });
    render(<ScrollIndicator scroller={scroller} />);
    const rail = screen.getByTestId('scroll-indicator');
    expect(rail.classList.contains('rail-indicator-on')).toBe(true);
    const thumb = rail.querySelector('.rail-thumb') as HTMLElement;
    sizeReads = 0;
    top = 3200;
    fireEvent.scroll(scroller);
    expect(sizeReads).toBe(0);
    expect(thumb.style.transform).toMatch(/^translateY\([1-9][0-9.]*px\)$/);
    top = 0;
    fireEvent.scroll(scroller);
    expect(thumb.style.transform).toBe('translateY(0px)');
    scroller.remove();
  });
});
