import { act, cleanup, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { loadOnUse } from '../../src/components/load-on-use';
import { whenScreenShown } from '../../src/app/ready-line';

afterEach(cleanup);

function Counter({ label }: { label: string }) {
  const [count, setCount] = useState(0);
  return (
    <button type="button" onClick={() => setCount(count + 1)}>
      {label} {count}
    </button>
  );
}

/** A component loaded on use, and how many times its chunk was asked for. */
function counterOnUse() {
  const asked = { times: 0 };
  const component = loadOnUse(async () => {
    asked.times++;
    return Counter;
  });
  return { Component: component, asked };
}

describe('loadOnUse', () => {
  it('draws nothing until the chunk is there, then the component', async () => {
    const { Component, asked } = counterOnUse();
    render(<Component label="tapped" />);
    expect(screen.queryByRole('button')).toBeNull();
    expect(await screen.findByRole('button')).toHaveProperty('textContent', 'tapped 0');
    expect(asked.times).toBe(1);
  });

  it('draws a preloaded component in the first render, asking for the chunk once', async () => {
    const { Component, asked } = counterOnUse();
    await Promise.all([Component.preload(), Component.preload()]);
    render(<Component label="tapped" />);
    expect(screen.getByRole('button').textContent).toBe('tapped 0');
    expect(asked.times).toBe(1);
  });

  it('keeps the state of a component drawn before the chunk came', async () => {
    const { Component } = counterOnUse();
    const view = render(<Component label="a" />);
    const button = await screen.findByRole('button');
    act(() => button.click());
    view.rerender(<Component label="b" />);
    expect(screen.getByRole('button').textContent).toBe('b 1');
  });
});

describe('whenScreenShown', () => {
  const shownIn = (root: Element | null) =>
    new Promise<string>((resolve) => {
      whenScreenShown(root, resolve);
    });

  it('names the screen that is there', async () => {
    const root = document.createElement('div');
    root.innerHTML = '<div class="setup-page"></div>';
    expect(await shownIn(root)).toBe('setup');
    expect(await shownIn(null)).toBe('none');
  });

  it('waits for a screen that loads on use', async () => {
    const root = document.createElement('div');
    const shown = shownIn(root);
    root.append(document.createElement('span'));
    await new Promise((resolve) => setTimeout(resolve, 50));
    const frame = document.createElement('div');
    frame.className = 'frame';
    root.replaceChildren(frame);
    expect(await shown).toBe('main');
  });
});
