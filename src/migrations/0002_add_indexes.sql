CREATE INDEX IF NOT EXISTS `scores_game_player_id` ON `scores` (`game`, `player`, `id`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `scores_snowflake` ON `scores` (`snowflake`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `games_snowflake` ON `games` (`snowflake`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `players_snowflake` ON `players` (`snowflake`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `rosters_snowflake` ON `rosters` (`snowflake`);
