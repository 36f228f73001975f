// Addresses of outside services the engine talks to, kept in one place so an installation can
// point them elsewhere.

/** The public radio station directory's API host; each mirror is a sub-domain of it. */
export const RADIO_DIRECTORY_HOST = 'api.radio-browser.info';

/** The directory's API mirrors, tried in this order. */
export const RADIO_DIRECTORY_MIRRORS = ['de1', 'at1', 'nl1', 'fi1'] as const;

/** The base addresses of the directory's mirrors, in the order they are tried. */
export function radioDirectoryBases(): string[] {
  return RADIO_DIRECTORY_MIRRORS.map((mirror) => `https://${mirror}.${RADIO_DIRECTORY_HOST}`);
}

/**
 * The stream-hosting network whose streams the kiosk cannot play (its streams sit behind
 * tokenised redirects); directory results hosted there are left out.
 */
export const EXCLUDED_STREAM_DOMAIN = 'streamtheworld.com';
