CREATE INDEX IF NOT EXISTS `scores_game_player_amount` ON `scores` (`game`, `player`, `amount` DESC, `id`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `scores_game_id` ON `scores` (`game`, `id`);
--> statement-breakpoint
CREATE INDEX IF NOT EXISTS `scores_player_game_id` ON `scores` (`player`, `game`, `id`);
