// @vitest-environment node
// The operator PIN in a real browser: Chromium has no shell, so the page gets a stand-in for the
// shell's PIN commands (same answers, same lock rule; the native rules themselves are covered by
// the native suite). A guest cannot open Options or leave full screen without the PIN, five
// wrong tries lock it, and the operator sets, changes and removes it in Options > System.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { kioskReady, openKiosk, type Kiosk, type KioskPage } from './kiosk';

const SHOTS = '/tmp/shots';
/** Longer than the settings panel's ghost-tap guard after a view change. */
const SETTLE_MS = 400;

interface StandIn {
  calls: { command: string; args: Record<string, unknown> }[];
  skew: number;
}

/** Installs the stand-in shell (optionally with a PIN already set) and starts the interface anew. */
async function withShell(kioskPage: KioskPage, pin: string | null): Promise<void> {
  await kioskPage.context.addInitScript((initialPin) => {
    const shell = { pin: initialPin as string | null, failures: 0, lockedUntil: 0 };
    const standIn = { calls: [] as unknown[], skew: 0 };
    const now = () => Date.now() / 1000 + standIn.skew;
    const status = () => {
      const locked = Math.max(0, Math.ceil(shell.lockedUntil - now()));
      return { set: shell.pin !== null, lockedSeconds: locked, triesLeft: locked > 0 ? 0 : 5 - shell.failures };
    };
    const check = (pin: unknown) => {
      if (shell.pin === null) return { ok: true, ...status() };
      if (status().lockedSeconds > 0) return { ok: false, ...status() };
      const ok = pin === shell.pin;
      shell.failures = ok ? 0 : shell.failures + 1;
      if (shell.failures >= 5) {
        shell.failures = 0;
        shell.lockedUntil = now() + 60;
      }
      return { ok, ...status() };
    };
    const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
      operator_pin_status: () => status(),
      operator_pin_check: (args) => check(args.pin),
      operator_pin_set: (args) => {
        const allowed = check(args.current);
        if (!allowed.ok) return allowed;
        shell.pin = String(args.pin);
        return { ok: true, ...status() };
      },
      operator_pin_clear: (args) => {
        const allowed = check(args.current);
        if (allowed.ok) shell.pin = null;
        return { ...allowed, ...status() };
      },
    };
    Object.assign(window, {
      __JL_NATIVE__: true,
      __standIn: standIn,
      webkit: {
        messageHandlers: {
          jivelantern: {
            postMessage: async (message: { command: string; args: Record<string, unknown> }) => {
              standIn.calls.push(message);
              return commands[message.command]?.(message.args ?? {}) ?? null;
            },
          },
        },
      },
    });
  }, pin);
  await kioskPage.page.reload();
}

function standIn(page: Page): Promise<StandIn> {
  return page.evaluate(() => (window as unknown as { __standIn: StandIn }).__standIn);
}

async function fullscreenCalls(page: Page): Promise<unknown[]> {
  return (await standIn(page)).calls.filter((call) => call.command === 'set_fullscreen').map((call) => call.args);
}

const pinDialog = (page: Page, name = 'Operator PIN') => page.getByRole('dialog', { name });

/** Taps the digits on the keypad and OK. */
async function tapPin(page: Page, digits: string): Promise<void> {
  for (const digit of digits) await page.locator('.pin-key', { hasText: new RegExp(`^${digit}$`) }).click();
  await page.getByRole('button', { name: 'OK' }).click();
}

describe.skipIf(!kioskReady)('operator PIN in the browser', () => {
  let kiosk: Kiosk;

  beforeAll(async () => {
    kiosk = await openKiosk();
  }, 120_000);

  afterAll(async () => {
    await kiosk?.close();
  });

  it('a guest meets the PIN: wrong tries, the lock, then the right PIN opens Options', async () => {
    const kioskPage = await kiosk.openPage({ connect: false, storage: { 'jl:eula.accepted': '1' } });
    const { page } = kioskPage;
    await withShell(kioskPage, '2468');
    const options = page.getByRole('button', { name: 'Options' });
    await options.click();
    await pinDialog(page).waitFor();

    await tapPin(page, '1111');
    await page.getByText('Wrong PIN. 4 tries left.').waitFor();
    // A physical keyboard works too, and its keys reach nothing beneath the dialog.
    for (const tries of ['3 tries', '2 tries', '1 try']) {
      await page.keyboard.type('1111');
      await page.keyboard.press('Enter');
      await page.getByText(`Wrong PIN. ${tries} left.`).waitFor();
    }
    await tapPin(page, '9999');
    await page.getByText(/^Too many wrong tries\. Try again in (60|59) s\.$/).waitFor();
    await page.screenshot({ path: `${SHOTS}/pin-locked.png` });

    // While locked even the right PIN is refused.
    await tapPin(page, '2468');
    await page.getByText(/^Too many wrong tries\./).waitFor();
    expect(await page.getByRole('dialog', { name: 'Options' }).count()).toBe(0);

    // A minute later the right PIN opens Options.
    await page.evaluate(() => ((window as unknown as { __standIn: StandIn }).__standIn.skew += 61));
    await tapPin(page, '2468');
    await page.getByRole('dialog', { name: 'Options' }).waitFor();
    expect(await pinDialog(page).count()).toBe(0);
    await kioskPage.close();
  }, 120_000);

  it('leaving full screen asks the PIN; Cancel keeps the kiosk full screen', async () => {
    const kioskPage = await kiosk.openPage({ connect: false, storage: { 'jl:eula.accepted': '1' } });
    const { page } = kioskPage;
    await withShell(kioskPage, '2468');
    await page.getByRole('button', { name: 'Options' }).waitFor();

    await page.keyboard.press('Escape');
    await pinDialog(page).waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => pinDialog(page).count()).toBe(0);
    expect(await fullscreenCalls(page)).not.toContainEqual({ enabled: false });

    await page.keyboard.press('Escape');
    await tapPin(page, '2468');
    await expect.poll(() => fullscreenCalls(page)).toContainEqual({ enabled: false });
    await kioskPage.close();
  }, 120_000);

  it('the operator sets, changes and removes the PIN in Options > System', async () => {
    const kioskPage = await kiosk.openPage({ connect: false, storage: { 'jl:eula.accepted': '1' } });
    const { page } = kioskPage;
    await withShell(kioskPage, null);
    await page.getByRole('button', { name: 'Options' }).click();
    const settings = page.getByRole('dialog', { name: 'Options' });
    await settings.waitFor();
    await page.waitForTimeout(SETTLE_MS);
    await page.locator('.settings-group-card', { hasText: 'System' }).click();
    await page.waitForTimeout(SETTLE_MS);

    await page.getByRole('button', { name: 'Set PIN' }).click();
    await pinDialog(page, 'Choose a new PIN (4 to 8 digits)').waitFor();
    await tapPin(page, '2468');
    await pinDialog(page, 'Enter the new PIN again').waitFor();
    await tapPin(page, '2469');
    await page.getByText('The two PINs differ. Choose the new PIN again.').waitFor();
    await tapPin(page, '2468');
    await tapPin(page, '2468');
    await page.getByText(/^PIN saved\./).waitFor();

    await page.getByRole('button', { name: 'Change PIN' }).click();
    await pinDialog(page, 'Enter the current PIN').waitFor();
    await tapPin(page, '1357');
    await page.getByText('Wrong PIN. 4 tries left.').waitFor();
    await tapPin(page, '2468');
    await tapPin(page, '13579');
    await tapPin(page, '13579');
    await page.getByText(/^PIN saved\./).waitFor();
    await page.screenshot({ path: `${SHOTS}/pin-card.png` });

    // Closed and opened again, Options now ask for the new PIN.
    await page.locator('.settings-back').click();
    await page.waitForTimeout(SETTLE_MS);
    await page.locator('.settings-back').click();
    await expect.poll(() => settings.count()).toBe(0);
    await page.getByRole('button', { name: 'Options' }).click();
    await pinDialog(page).waitFor();
    await tapPin(page, '13579');
    await settings.waitFor();
    await page.waitForTimeout(SETTLE_MS);
    await page.locator('.settings-group-card', { hasText: 'System' }).click();
    await page.waitForTimeout(SETTLE_MS);

    await page.getByRole('button', { name: 'Remove PIN' }).click();
    await tapPin(page, '13579');
    await page.getByText(/^PIN removed\./).waitFor();
    expect(await page.getByRole('button', { name: 'Set PIN' }).count()).toBe(1);
    await kioskPage.close();
  }, 120_000);
});
