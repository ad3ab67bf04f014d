print.zelk <- function(x, ...) {
  s <- x$settings
  l <- x$legislators
  r <- x$rollcalls
  final <- x$fit[x$fit$pass == "final", , drop = FALSE]
  cat("zelk scaling in", s$dims, if (s$dims == 1) "dimension" else "dimensions", "\n")
  cat(sprintf("  legislators: %d of %d kept (more than %d yea and nay votes)\n",
              sum(l$kept), nrow(l), s$min_votes))
  cat(sprintf("  roll calls:  %d of %d kept (minority share above %s)\n",
              sum(r$kept), nrow(r), format(s$cutoff)))
  cat(sprintf("  polarity:    %s\n", paste(unique(s$polarity), collapse = ", ")))
  cat(sprintf("  seed:        %.0f\n", x$seed))
  if (nrow(final) > 0L) {
    f <- final[nrow(final), ]
    cat(sprintf("  classified:  %.5f of %d votes (%d errors), APRE %.5f\n", f$classified,
                f$votes, f$errors, f$apre))
  }
  invisible(x)
}

summary.zelk <- function(object, n = 10, ...) {
  l <- object$legislators[object$legislators$kept, , drop = FALSE]
  coords <- grep("^coord[0-9]+D$", names(l), value = TRUE)
  show <- c(intersect(c("party", "state"), names(l)), coords,
            intersect(c("rank", "errors", "votes", "rate", "extent"), names(l)))
  first <- if (object$settings$dims == 1) l[order(l$rank), show, drop = FALSE] else
    l[, show, drop = FALSE]
  r <- object$rollcalls[object$rollcalls$kept, , drop = FALSE]
  out <- list(
    settings = object$settings, seed = object$seed, fit = object$fit,
    legislators = utils::head(first, n),
    kept = c(legislators = nrow(l), legislators_read = nrow(object$legislators),
             rollcalls = nrow(r), rollcalls_read = nrow(object$rollcalls)),
    pre = stats::setNames(summary(r$pre)[c("Min.", "Median", "Mean", "Max.")],
                          c("min", "median", "mean", "max"))
  )
  if ("party" %in% names(l)) {
    out$by_party <- do.call(rbind, lapply(split(l, l$party), function(p) {
      row <- data.frame(party = p$party[1L], legislators = nrow(p),
                        rate = mean(p$rate, na.rm = TRUE))
      for (cname in coords) row[[paste0("mean_", cname)]] <- mean(p[[cname]])
      row
    }))
    rownames(out$by_party) <- NULL
  }
  class(out) <- "summary.zelk"
  out
}

print.summary.zelk <- function(x, ...) {
  s <- x$settings
  cat("zelk scaling in", s$dims, if (s$dims == 1) "dimension" else "dimensions",
      sprintf("(seed %.0f)\n", x$seed))
  cat(sprintf("Legislators kept: %d of %d; roll calls kept: %d of %d\n",
              x$kept[["legislators"]], x$kept[["legislators_read"]], x$kept[["rollcalls"]],
              x$kept[["rollcalls_read"]]))
  cat("\nFit by pass:\n")
  print(x$fit, row.names = FALSE, digits = 5)
  cat("\nPRE of the kept roll calls:\n")
  print(round(x$pre, 3))
  if (!is.null(x$by_party)) {
    cat("\nBy party:\n")
    print(x$by_party, row.names = FALSE, digits = 3)
  }
  cat(sprintf("\nFirst %d legislators%s:\n", nrow(x$legislators),
              if (s$dims == 1) " by rank" else ""))
  print(x$legislators, digits = 3)
  invisible(x)
}

zelk_cutting_lines <- function(x, rollcalls = NULL, dims = c(1, 2)) {
  if (!inherits(x, "zelk")) stop("x must be a zelk result", call. = FALSE)
  if (x$settings$dims < 2) stop("cutting lines need two or more dimensions", call. = FALSE)
  r <- x$rollcalls
  kept <- which(r$kept)
  chosen <- if (is.null(rollcalls)) kept else {
    rows <- if (is.character(rollcalls)) match(rollcalls, r$name) else as.integer(rollcalls)
    if (anyNA(rows) || any(rows < 1L | rows > nrow(r)))
      stop("rollcalls must name or number rows of x$rollcalls", call. = FALSE)
    if (!all(r$kept[rows])) stop("roll call '", r$name[rows[!r$kept[rows]][1L]],
                                 "' was dropped by screening: it has no cutting line",
                                 call. = FALSE)
    rows
  }
  n1 <- r[[paste0("normal", dims[1], "D")]][chosen]
  n2 <- r[[paste0("normal", dims[2], "D")]][chosen]
  c0 <- r$midpoint[chosen]
  # The line {p : n . p = c} within the unit circle: the point n c, then along the
  # line's direction (-n2, n1) to the circle in both directions.
  len <- sqrt(n1^2 + n2^2)
  u1 <- n1 / len
  u2 <- n2 / len
  c1 <- c0 / len
  half <- sqrt(pmax(0, 1 - c1^2))
  data.frame(name = r$name[chosen], x = u1 * c1 + u2 * half, y = u2 * c1 - u1 * half,
             xend = u1 * c1 - u2 * half, yend = u2 * c1 + u1 * half,
             pre = r$pre[chosen], stringsAsFactors = FALSE)
}

# The usual colours of the two US parties where the parties are coded so (pscl's
# data code them D and R); ggplot2's own colours otherwise.
.party_scale <- function(group) {
  known <- c(D = "#2166ac", R = "#b2182b", Indep = "#4d9221", I = "#4d9221")
  if (all(levels(group) %in% names(known))) {
    ggplot2::scale_colour_manual(values = known[levels(group)])
  } else {
    ggplot2::scale_colour_discrete()
  }
}

plot.zelk <- function(x, type = c("points", "rank"), colour = "party", cutlines = NULL,
                      dims = c(1, 2), ...) {
  type <- match.arg(type)
  l <- x$legislators[x$legislators$kept, , drop = FALSE]
  group <- if (!is.null(colour) && colour %in% names(l)) factor(l[[colour]]) else
    factor(rep("all", nrow(l)))
  if (x$settings$dims == 1 || type == "rank") {
    if (x$settings$dims == 1) {
      value <- l$rank
      label <- "rank"
    } else {
      value <- rank(l[[paste0("coord", dims[1], "D")]])
      label <- paste("rank on dimension", dims[1])
    }
    d <- data.frame(rank = value, coordinate = l[[paste0("coord", dims[1], "D")]],
                    group = group)
    return(ggplot2::ggplot(d, ggplot2::aes(x = .data$rank, y = .data$coordinate,
                                           colour = .data$group)) +
             ggplot2::geom_point() + .party_scale(group) +
             ggplot2::labs(x = label, y = paste("coordinate", dims[1]), colour = colour,
                           title = "Legislators by rank") +
             ggplot2::theme_minimal())
  }
  d <- data.frame(x = l[[paste0("coord", dims[1], "D")]],
                  y = l[[paste0("coord", dims[2], "D")]], group = group)
  angle <- seq(0, 2 * pi, length.out = 361)
  circle <- data.frame(x = cos(angle), y = sin(angle))
  p <- ggplot2::ggplot(d, ggplot2::aes(x = .data$x, y = .data$y)) +
    ggplot2::geom_path(data = circle, colour = "grey60")
  if (!is.null(cutlines)) {
    lines <- zelk_cutting_lines(x, cutlines, dims)
    p <- p + ggplot2::geom_segment(data = lines, ggplot2::aes(x = .data$x, y = .data$y,
                                                              xend = .data$xend,
                                                              yend = .data$yend),
                                   colour = "grey30", linetype = "dashed")
  }
  p + ggplot2::geom_point(ggplot2::aes(colour = .data$group)) + .party_scale(group) +
    ggplot2::coord_equal(xlim = c(-1, 1), ylim = c(-1, 1)) +
    ggplot2::labs(x = paste("dimension", dims[1]), y = paste("dimension", dims[2]),
                  colour = colour, title = "Legislators in the unit circle") +
    ggplot2::theme_minimal()
}
