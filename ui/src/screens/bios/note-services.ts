// Where album notes come from: the public music-metadata and encyclopaedia services, and the
// name the kiosk gives itself when it asks them. Tests hand the look-up services of their own.

export interface NoteServices {
  /** The music-metadata service's API origin (release search). */
  musicbrainzBase: string;
  /** The encyclopaedia's API origin (search and article extracts). */
  wikipediaBase: string;
  /** The encyclopaedia's domain name, matched in a release's link addresses. */
  wikipediaDomain: string;
  /** The article address prefix stored beside a note (followed by the encoded title). */
  articleBase: string;
  /** The maker's web address, given in the user agent as the metadata service asks. */
  makerSite: string;
}

export const PUBLIC_NOTE_SERVICES: NoteServices = {
  musicbrainzBase: 'https://musicbrainz.org',
  wikipediaBase: 'https://en.wikipedia.org',
  wikipediaDomain: 'wikipedia.org',
  articleBase: 'https://en.wikipedia.org/wiki/',
  makerSite: 'https://jivelantern.io',
};

/** The identity sent with every look-up request. */
export function noteUserAgent(services: NoteServices): string {
  return `JiveLantern/3.0 (kiosk app; +${services.makerSite})`;
}
