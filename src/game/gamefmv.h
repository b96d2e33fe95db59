// In-level movies: faces of a level that show a streamed movie.
#pragma once

// 1 while an in-level movie plays.
extern int InLevelMoviePlaying;
