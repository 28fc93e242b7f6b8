// Where the library was left for a title page: the scroll offset of the page area and the
// title whose card had the keyboard focus. Kept while the user moves between the library and a
// title, like the search text; any other page forgets it.

export interface LibraryPlace {
  scrollTop: number;
  focusTitleId: number | null;
}

let kept: LibraryPlace | null = null;

export const keepLibraryPlace = (place: LibraryPlace) => {
  kept = place;
};

export const peekLibraryPlace = (): LibraryPlace | null => kept;

export const forgetLibraryPlace = () => {
  kept = null;
};
