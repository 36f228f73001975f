// The page area: every visited tab page stays built (hidden unless current), and each detail
// screen is built while its subject is set, rebuilt when the subject changes.

import type { ComponentType } from 'react';
import { PageWrapper } from '../../components/page/page-wrapper';
import { ErrorBoundary } from '../../components/error-boundary';
import { loadOnUse } from '../../components/load-on-use';
import {
  AlbumDetail,
  ArtistDetail,
  GenreDetail,
  YearDetail,
} from '../browse/detail-screens';
import {
  AlbumsScreen,
  ArtistsScreen,
  GenresScreen,
  NewestScreen,
  RandomScreen,
  YearsScreen,
} from '../browse/tab-screens';
import { AutoDjScreen } from '../collection/auto-dj-screen';
import { PlaylistsScreen } from '../collection/playlists-screen';
import { HomeScreen } from '../home/home-screen';
import { SearchScreen } from '../search/search-screen';
import type { NavigationState, TabView } from '../../navigation/model';

const RadioScreen = loadOnUse(() => import('../radio/radio-screen').then((module) => module.RadioScreen));

const TAB_SCREENS: Record<TabView, ComponentType> = {
  home: HomeScreen,
  newest: NewestScreen,
  artists: ArtistsScreen,
  albums: AlbumsScreen,
  genres: GenresScreen,
  years: YearsScreen,
  shuffle: RandomScreen,
  favorites: AutoDjScreen,
  playlists: PlaylistsScreen,
  radio: RadioScreen,
  search: SearchScreen,
};

export function Pages({ navigation }: { navigation: NavigationState }) {
  const { view, visited, album, artist, genre, yearKey } = navigation;
  return (
    <>
      {visited.map((id) => {
        const Screen = TAB_SCREENS[id];
        return (
          <PageWrapper key={id} hidden={view !== id}>
            <ErrorBoundary name={`the ${id} page`}>
              <Screen />
            </ErrorBoundary>
          </PageWrapper>
        );
      })}
      {album && (
        <PageWrapper key="album-detail" hidden={view !== 'album-detail'} detail>
          <ErrorBoundary name="AlbumDetail" resetKey={album.id}>
            <AlbumDetail key={album.id} album={album} />
          </ErrorBoundary>
        </PageWrapper>
      )}
      {artist && (
        <PageWrapper key="artist-detail" hidden={view !== 'artist-detail'} detail>
          <ErrorBoundary name="ArtistDetail" resetKey={artist.id}>
            <ArtistDetail key={artist.id} artist={artist} />
          </ErrorBoundary>
        </PageWrapper>
      )}
      {genre !== null && (
        <PageWrapper key="genre-detail" hidden={view !== 'genre-detail'} detail>
          <ErrorBoundary name="GenreDetail" resetKey={genre}>
            <GenreDetail key={genre} genre={genre} />
          </ErrorBoundary>
        </PageWrapper>
      )}
      {yearKey !== null && (
        <PageWrapper key="year-detail" hidden={view !== 'year-detail'} detail>
          <ErrorBoundary name="YearDetail" resetKey={yearKey}>
            <YearDetail key={yearKey} yearKey={yearKey} />
          </ErrorBoundary>
        </PageWrapper>
      )}
    </>
  );
}
