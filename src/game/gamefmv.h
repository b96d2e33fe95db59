// In-level movies: faces of a level that show a streamed movie.
#pragma once

// 1 while an in-level movie plays.
extern int InLevelMoviePlaying;

// Checks the in-level movie table at start-up.
void GameFMV_CheckMovies();
// One step of the in-level movie; `screenSeen` when a movie face was drawn.
void GameFMV_Update(int screenSeen);
// Stops a playing movie and frees its buffers.
void GameFMV_Stop();
