import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { CoinNotice } from '../../src/screens/frame/credit-badge';
import type { NativeBridge } from '../../src/native';
import { renderInFrame } from '../support/frame';

afterEach(cleanup);

/** A shell whose credits file cannot be written: every credits change is refused. */
const diskFull: NativeBridge = {
  isNative: () => true,
  invoke: (command: string) =>
    command === 'credits_get_state' ? Promise.resolve({ coins: 0, bank: 0, songs: 0 } as never) : Promise.reject(new Error('write failed')),
};

describe('coin notice', () => {
  it('says the credits could not be saved when the shell refused a coin, and still counts it', async () => {
    const { services } = renderInFrame(<CoinNotice />, { bridge: diskFull });
    await act(() => services.credits.load());
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => services.credits.pulse(1));
    expect(screen.getByRole('alert').textContent).toBe('Credits could not be saved');
    expect(services.credits.getState().credits.bank).toBe(1);
  });
});
