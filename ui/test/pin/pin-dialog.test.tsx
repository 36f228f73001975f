import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PinDialog } from '../../src/screens/pin/pin-dialog';

afterEach(cleanup);

function open() {
  const onSubmit = vi.fn(async (_pin: string) => {});
  const onCancel = vi.fn();
  render(<PinDialog title="Operator PIN" message="" onSubmit={onSubmit} onCancel={onCancel} />);
  const entered = () => screen.getByRole('status').getAttribute('aria-label');
  const ok = () => screen.getByRole('button', { name: 'OK' }) as HTMLButtonElement;
  return { onSubmit, onCancel, entered, ok };
}

describe('PIN keypad dialog', () => {
  it('takes four to eight digits from the keypad and hands them over once', async () => {
    const { onSubmit, entered, ok } = open();
    for (const digit of '246') fireEvent.click(screen.getByRole('button', { name: digit }));
    expect(ok().disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '8' }));
    expect(entered()).toBe('4 digits entered');
    fireEvent.click(ok());
    await waitFor(() => expect(entered()).toBe('0 digits entered'));
    expect(onSubmit.mock.calls).toEqual([['2468']]);
  });

  it('owns the physical keys while open: nothing beneath sees them', async () => {
    const beneath = vi.fn();
    window.addEventListener('keydown', beneath);
    const { onSubmit, onCancel, entered } = open();
    for (const key of ['1', '3', '5', '7', '9', 'Backspace']) fireEvent.keyDown(window, { key });
    expect(entered()).toBe('4 digits entered');
    fireEvent.keyDown(window, { key: 'Enter' });
    await waitFor(() => expect(onSubmit.mock.calls).toEqual([['1357']]));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(beneath).not.toHaveBeenCalled();
    window.removeEventListener('keydown', beneath);
  });
});
