// Placeholder: replaced by the screen's real component.
import type { Artist } from '../../engine/types';
export function ArtistBio(_props: { artist: Pick<Artist, 'id' | 'name'> & Partial<Artist> }) { return null; }
