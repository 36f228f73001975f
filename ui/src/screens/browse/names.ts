// The names the letter rail and type-ahead use for albums and artists.

/** `sortName` when the source sent one, else `name`. */
export function displayName(item: { name: string }): string {
  const sortName = (item as { sortName?: unknown }).sortName;
  return typeof sortName === 'string' && sortName.trim() !== '' ? sortName : item.name;
}

export function itemName(item: { name: string }): string {
  return item.name;
}
