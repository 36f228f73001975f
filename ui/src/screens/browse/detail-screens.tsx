// Placeholder: replaced by the screen's real component.
import type { Album, Artist } from '../../engine/types';
export function AlbumDetail(_props: { album: Album }) { return null; }
export function ArtistDetail(_props: { artist: Pick<Artist, 'id' | 'name'> & Partial<Artist> }) { return null; }
export function GenreDetail(_props: { genre: string }) { return null; }
export function YearDetail(_props: { yearKey: string }) { return null; }
