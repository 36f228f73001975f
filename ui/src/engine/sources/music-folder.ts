// The music folder as typed at setup, made ready for the local server: "~" stands for the home
// folder, and the server's refusals become sentences a person can act on.

/** "~" and "~/…" with the home folder in front; any other text trimmed and left as it is. */
export function expandHome(typed: string, home: string | undefined): string {
  const path = typed.trim();
  if (!home || !(path === '~' || path.startsWith('~/'))) return path;
  return home.replace(/\/+$/, '') + path.slice(1);
}

export const FOLDER_MESSAGES = {
  notAbsolute: 'Write the whole folder path, starting with / (for example /home/me/Music).',
  missing: (path: string) => `There is no folder ${path} on this device.`,
  refused: (reason: string) => `The Local Library could not use this folder: ${reason}.`,
} as const;

/** The sentence for a refusal of the scan request or a failed scan of the folder. */
export function folderProblem(reason: string, path: string): string {
  if (reason === 'path must be absolute') return FOLDER_MESSAGES.notAbsolute;
  if (reason === 'Folder not found') return FOLDER_MESSAGES.missing(path);
  return FOLDER_MESSAGES.refused(reason);
}
