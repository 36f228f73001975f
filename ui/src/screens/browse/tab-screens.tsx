// The library browse tabs.
export { AlbumsScreen } from './albums-screen';
export { ArtistsScreen } from './artists-screen';
export { GenresScreen } from './genres-screen';
export { NewestScreen, RandomScreen } from './album-list-screens';
export { YearsScreen } from './years-screen';
