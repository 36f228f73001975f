import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { isAgreementAccepted } from '../../src/app/agreement';
import { AgreementScreen } from '../../src/screens/agreement/agreement-screen';
import { MemoryStorage } from '../support/fake-net';
import { renderInFrame } from '../support/frame';

afterEach(cleanup);

const HINT = "Scroll through the agreement above first. It's short, we promise.";

describe('agreement gate', () => {
  it.each([
    [null, false],
    ['0', false],
    ['', false],
    ['yes', false],
    ['0.5', false],
    ['1', true],
    ['2', true],
  ])('a stored %j counts as accepted: %s', (stored, accepted) => {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem('jl:eula.accepted', stored);
    expect(isAgreementAccepted(storage)).toBe(accepted);
  });

  it('"I agree" stores the acceptance and continues', () => {
    const storage = new MemoryStorage();
    let accepted = 0;
    renderInFrame(<AgreementScreen onAccept={() => accepted++} />, { storage });
    fireEvent.click(screen.getByRole('button', { name: 'I agree' }));
    expect(storage.getItem('jl:eula.accepted')).toBe('1');
    expect(isAgreementAccepted(storage)).toBe(true);
    expect(accepted).toBe(1);
  });

  it('"I don\'t agree" explains, and "Back to the agreement" brings the buttons back', () => {
    const storage = new MemoryStorage();
    renderInFrame(<AgreementScreen onAccept={() => {}} />, { storage });
    fireEvent.click(screen.getByRole('button', { name: "I don't agree" }));
    expect(screen.getByText('JiveLantern needs your agreement to run.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'I agree' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Back to the agreement' }));
    expect(screen.getByRole('button', { name: 'I agree' })).toBeTruthy();
    expect(storage.getItem('jl:eula.accepted')).toBeNull();
  });

  it('shows the scroll hint until the body has been scrolled past 24 px', () => {
    renderInFrame(<AgreementScreen onAccept={() => {}} />);
    const body = screen.getByTestId('agreement-body');
    body.scrollTop = 24;
    fireEvent.scroll(body);
    expect(screen.getByText(HINT)).toBeTruthy();
    body.scrollTop = 25;
    fireEvent.scroll(body);
    expect(screen.queryByText(HINT)).toBeNull();
  });

  it('opened for reading offers only "Close" and stores nothing', () => {
    const storage = new MemoryStorage();
    let closed = 0;
    renderInFrame(<AgreementScreen onClose={() => closed++} />, { storage });
    expect(screen.getAllByRole('button').map((button) => button.textContent?.trim())).toEqual(['Close']);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(closed).toBe(1);
    expect(storage.getItem('jl:eula.accepted')).toBeNull();
  });
});
