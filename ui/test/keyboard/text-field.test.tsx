import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TextField } from '../../src/components/keyboard/text-field';

// happy-dom lays nothing out: each character of the field is given a 10 px wide box on one
// line, starting at x = 100, in the order the characters appear in the field's text.
function layOutCharacters() {
  vi.spyOn(Range.prototype, 'getClientRects').mockImplementation(function (this: Range) {
    const field = this.startContainer.parentElement?.closest('[role="textbox"]');
    let before = 0;
    const walker = document.createTreeWalker(field!, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node && node !== this.startContainer; node = walker.nextNode()) {
      if ((node.parentElement as HTMLElement).hasAttribute('data-field-text')) before += (node as Text).length;
    }
    const left = 100 + (before + this.startOffset) * 10;
    return [new DOMRect(left, 0, 10, 20)] as unknown as DOMRectList;
  });
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderField(props: Partial<Parameters<typeof TextField>[0]> = {}) {
  const events: string[] = [];
  render(
    <TextField
      value="hello"
      caret={2}
      active
      label="Username"
      placeholder="Your name"
      onSetCaret={(pos) => events.push(`caret ${pos}`)}
      onActivate={() => events.push('activate')}
      {...props}
    />,
  );
  return { events, field: screen.getByRole('textbox', { name: 'Username' }) };
}

describe('text field', () => {
  beforeEach(layOutCharacters);

  it.each([
    ['left of the text', 20, 0],
    ['right of the text', 900, 5],
    ['between "l" and "l"', 131, 3],
  ])('a tap %s puts the caret at %#', (_name, x, caret) => {
    const { events, field } = renderField();
    fireEvent.click(field, { clientX: x, clientY: 10 });
    expect(events).toEqual([`caret ${caret}`]);
  });

  it('measures across the caret, which splits the text', () => {
    const { events, field } = renderField({ caret: 4 });
    fireEvent.click(field, { clientX: 112, clientY: 10 });
    expect(events).toEqual(['caret 1']);
  });

  it('activates an inactive field on tap and on focus', () => {
    const { events, field } = renderField({ active: false });
    fireEvent.click(field, { clientX: 900, clientY: 10 });
    fireEvent.focus(field);
    expect(events).toEqual(['caret 5', 'activate', 'activate']);
  });

  it('shows one dot per character of a password, and the placeholder when empty', () => {
    const { field } = renderField({ password: true, active: false });
    expect(field.textContent).toBe('•••••');
    cleanup();
    expect(renderField({ value: '', caret: 0 }).field.textContent).toBe('Your name');
  });
});
