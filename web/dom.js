// The page's elements by their ids (index.html).
export const $ = (id) => document.getElementById(id);
