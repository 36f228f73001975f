// The library detail screens.
export { AlbumDetail } from './album-detail';
export { ArtistDetail } from './artist-detail';
export { GenreDetail } from './genre-detail';
export { YearDetail } from './year-detail';
